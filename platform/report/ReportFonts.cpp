#include "platform/report/ReportFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>

namespace report {

namespace {

Q_LOGGING_CATEGORY(lcReportFonts, "tarnix.report.fonts")

bool loadFrom(const QStringList &dirs, const QString &file)
{
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        if (QFontDatabase::addApplicationFont(path) >= 0)
            return true;
        qCWarning(lcReportFonts) << "report font not loaded:" << path;
    }
    return false;
}

} // namespace

bool loadReportFonts()
{
    static const bool loaded = [] {
        QStringList dirs{QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")};
#ifdef TARNIX_REPORT_FONT_DIR
        dirs << QStringLiteral(TARNIX_REPORT_FONT_DIR);
#endif
        const bool serif = loadFrom(dirs, QStringLiteral("TarnixReportSerif.otf"));
        const bool sans = loadFrom(dirs, QStringLiteral("TarnixReportSans.otf"));
        if (!serif || !sans)
            qCWarning(lcReportFonts) << "report fonts missing in" << dirs
                                     << "- copied PDF text may show radicals";
        return serif && sans;
    }();
    return loaded;
}

} // namespace report
