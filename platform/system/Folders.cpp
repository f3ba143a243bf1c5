/*
 * Removes folder trees through descriptors, tests whether a folder takes new files, and makes
 * owner-only folders. removeTreeAt opens each entry as a folder without following links, empties
 * it depth first by names relative to that descriptor, then removes it. An entry that cannot be
 * opened as a folder is unlinked instead. Failures are gathered rather than stopped at, so as much
 * as possible goes.
 */
#include "platform/system/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool removeTreeAt(int parent, const char *name, const std::atomic_bool *stop)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW makes a link fail here as well; ENOENT counts as success since the entry is
    // already gone.
    if (fd < 0) {
        // Not a folder (or a link to one): the entry itself goes.
        return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent *entry = ::readdir(dir)) {
        const char *n = entry->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        if (stop && stop->load(std::memory_order_relaxed)) {
            ::closedir(dir);
            return false;
        }
        // DT_UNKNOWN is tried as a folder: the open then fails for a file and it is unlinked.
        const bool folder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
        // ok comes last so that an earlier failure does not skip this removal.
        ok = (folder ? removeTreeAt(fd, n, stop) : ::unlinkat(fd, n, 0) == 0 || errno == ENOENT) && ok;
    }
    ::closedir(dir);
    return (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

} // namespace

namespace sys {

bool RemoveTree(const QString &path, const std::atomic_bool *stop)
{
    return !path.isEmpty() && removeTreeAt(AT_FDCWD, QFile::encodeName(path).constData(), stop);
}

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
        // At the root path() returns the same path, which ends the recursion.
        if (parent != absolute && !MakePrivateFolder(parent, true))
            return false;
    }
    // The umask can only take bits away from 0700, never add any.
    ::mkdir(QFile::encodeName(absolute).constData(), 0700);
    return QFileInfo(absolute).isDir();
}

} // namespace sys
