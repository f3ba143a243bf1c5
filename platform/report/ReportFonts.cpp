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

// Loaded once, by the first caller; its folder counts, later ones are ignored.
const QString &loadedFolder(const QString &preferred)
{
    static const QString folder = [&preferred] {
        QStringList dirs{preferred, QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")};
#ifdef TARNIX_REPORT_FONT_DIR
        dirs << QStringLiteral(TARNIX_REPORT_FONT_DIR);
#endif
        const QString found = loadFrom(dirs);
        if (found.isEmpty())
            qCWarning(lcReportFonts) << "report fonts missing in" << dirs
                                     << "- copied PDF text may show radicals";
        return found;
    }();
    return folder;
}

} // namespace

bool loadReportFonts(const QString &folder)
{
    return !loadedFolder(folder).isEmpty();
}

QString reportFontsFolder()
{
    return loadedFolder({});
}

} // namespace report
