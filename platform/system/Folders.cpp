#include "platform/system/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

namespace sys {

bool CanCreateFilesIn(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".probe-XXXXXX")));
    return probe.open();
}

QString WritableStartFolder(const QString &preferred, QStandardPaths::StandardLocation kind)
{
    if (CanCreateFilesIn(preferred))
        return preferred;
    const QString own = QStandardPaths::writableLocation(kind);
    return CanCreateFilesIn(own) ? own : QDir::homePath();
}

bool MakePrivateFolder(const QString &path, bool parents)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    if (parents) {
        const QString parent = QFileInfo(absolute).path();
        if (parent != absolute && !MakePrivateFolder(parent, true))
            return false;
    }
    // The umask can only take bits away from 0700, never add any.
    ::mkdir(QFile::encodeName(absolute).constData(), 0700);
    return QFileInfo(absolute).isDir();
}

} // namespace sys
