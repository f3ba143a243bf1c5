#include "viewer/ViewerTempSession.h"

#include "viewer/ViewerPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char LockFileName[] = ".veltrim.lock";

// Whether fd is still the file at path: the last viewer to leave unlinks the lock file, and one
// that opened it just before must not then hold a lock nobody else can see.
bool stillAt(int fd, const QByteArray &path)
{
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int lockedFlock(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

QStringList ViewerTempSession::scratchFiles()
{
    const QString db = QLatin1String(PrintTempFileName);
    return {db, db + QStringLiteral("-journal")};
}

ViewerTempSession::ViewerTempSession(const QString &base)
{
    // The last viewer of another run may remove the folder between our making it and locking
    // in it; then it is made again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString dir = PrivateTempDirUnder(base);
        if (dir.isEmpty())
            return;
        const QByteArray path = QFile::encodeName(QDir(dir).filePath(QLatin1String(LockFileName)));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            // A folder we cannot lock in is still ours to use, as if alone; it is only never
            // cleaned.
            m_dir = dir;
            m_alone = true;
            return;
        }
        // Exclusive when nobody else runs, then shared for the rest of the run.
        const bool alone = lockedFlock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!alone && lockedFlock(fd, LOCK_SH) != 0) {
            ::close(fd);
            m_dir = dir;
            m_alone = true;
            return;
        }
        if (stillAt(fd, path)) {
            if (alone)
                lockedFlock(fd, LOCK_SH);
            m_dir = dir;
            m_fd = fd;
            m_alone = alone;
            return;
        }
        ::close(fd);
    }
}

ViewerTempSession::~ViewerTempSession()
{
    if (m_fd < 0)
        return;
    if (lockedFlock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        const QDir dir(m_dir);
        for (const QString &name : scratchFiles())
            QFile::remove(dir.filePath(name));
        QFile::remove(dir.filePath(QLatin1String(LockFileName)));
        // Only an empty folder goes: a document the user chose to keep there stays.
        QDir().rmdir(m_dir);
    }
    ::close(m_fd);
}
