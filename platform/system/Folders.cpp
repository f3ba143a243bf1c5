#include "platform/system/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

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

} // namespace sys
