/*
 * Holds one process-wide application folder. SetAppDir fixes it; otherwise AppDir takes the
 * executable's folder on its first call after an application object exists.
 */
#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &appDirValue()
{
    static QString dir;
    return dir;
}
} // namespace

QString AppDir()
{
    QString &dir = appDirValue();
    if (dir.isEmpty() && QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    return dir;
}

void SetAppDir(const QString &dir)
{
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(dir));
    // Setting an empty folder leaves the value empty, so AppDir falls back to the executable's
    // folder again.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    appDirValue() = clean;
}

QString AppPath(const QString &relative)
{
    return AppDir() + QLatin1Char('/') + relative;
}
