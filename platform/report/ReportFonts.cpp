#include "platform/report/ReportFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>

#include <algorithm>

namespace report {

namespace {

Q_LOGGING_CATEGORY(lcReportFonts, "tarnix.report.fonts")

// The first folder of `dirs` that holds both faces, loaded from there.
QString loadFrom(const QStringList &dirs)
{
    const QStringList files{QStringLiteral("TarnixReportSerif.otf"), QStringLiteral("TarnixReportSans.otf")};
    for (const QString &dir : dirs) {
        if (dir.isEmpty())
            continue;
        const QDir folder(dir);
        if (!std::all_of(files.begin(), files.end(), [&](const QString &f) { return folder.exists(f); }))
            continue;
        bool loaded = true;
        for (const QString &f : files)
            if (QFontDatabase::addApplicationFont(folder.filePath(f)) < 0) {
                qCWarning(lcReportFonts) << "report font not loaded:" << folder.filePath(f);
                loaded = false;
            }
        if (loaded)
            return folder.absolutePath();
    }
    return {};
}

QString &loadedFolder()
{
    static QString folder;
    return folder;
}

} // namespace

bool loadReportFonts(const QString &folder)
{
    static const bool loaded = [&folder] {
        QStringList dirs{folder, QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")};
#ifdef TARNIX_REPORT_FONT_DIR
        dirs << QStringLiteral(TARNIX_REPORT_FONT_DIR);
#endif
        loadedFolder() = loadFrom(dirs);
        if (loadedFolder().isEmpty())
            qCWarning(lcReportFonts) << "report fonts missing in" << dirs
                                     << "- copied PDF text may show radicals";
        return !loadedFolder().isEmpty();
    }();
    return loaded;
}

QString reportFontsFolder()
{
    return loadReportFonts() ? loadedFolder() : QString();
}

} // namespace report
