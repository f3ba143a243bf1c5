#include "platform/system/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

AtomicWriteHook &hook()
{
    static AtomicWriteHook h;
    return h;
}

void reached(const QString &path, AtomicWriteStep step)
{
    if (const AtomicWriteHook &h = hook())
        h(path, step);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Moves temp to target unless target exists, in one step where the file system allows it.
int renameNoReplace(const QByteArray &temp, const QByteArray &target)
{
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without that flag: a second link fails on an existing name just as well.
    if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return -1;
    // Nor links (a FAT disk): a look first, then the rename.
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(temp.constData(), target.constData());
}

// The folder's entries on the disk: without this a crash after the rename may bring back the
// folder as it was, with the new name missing or pointing at the old file's place.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Flushes new files to the disk one after another on a thread of its own, so that a capture
// never waits for the disk. The pool waits for what is queued when the program ends.
struct Flusher : QThreadPool
{
    Flusher()
    {
        setMaxThreadCount(1);
        setExpiryTimeout(-1);
    }
};

} // namespace

namespace {

// The mark ends every temporary name, so that it is told from a clinic's own files by more than a
// pattern: a ".IMG_0001.jpg.backup" of theirs is hidden and has six letters after its last dot too.
const QString AtomicTempMark = QStringLiteral("~atomic-write");
const QString AtomicTempTemplate = QStringLiteral(".%1.XXXXXX") + AtomicTempMark;
constexpr int AtomicTempRandom = 6; // the placeholder's letters

// When this run of the program began: taken as the library is loaded, before any write.
const QDateTime SessionStart = QDateTime::currentDateTimeUtc();

} // namespace

QStringList RemoveStaleAtomicWriteTemps(const QString &folder)
{
    QStringList removed;
    if (folder.trimmed().isEmpty())
        return removed;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!IsAtomicWriteTemp(info.fileName()) || info.lastModified().toUTC() >= SessionStart)
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            removed << info.fileName();
    }
    return removed;
}

bool IsAtomicWriteTemp(const QString &fileName)
{
    // "." + a name of at least one character + "." + the six letters of the placeholder + the mark.
    if (!fileName.startsWith(QLatin1Char('.')) || !fileName.endsWith(AtomicTempMark))
        return false;
    const qsizetype n = fileName.size() - AtomicTempMark.size();
    if (n < 3 + AtomicTempRandom || fileName.at(n - AtomicTempRandom - 1) != QLatin1Char('.'))
        return false;
    for (qsizetype i = n - AtomicTempRandom; i < n; ++i) {
        const QChar c = fileName.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool replace,
                         bool *exists, unsigned mode)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (exists)
        *exists = false;
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QTemporaryFile temp(QDir(folder).filePath(AtomicTempTemplate.arg(target.fileName())));
    if (!temp.open())
        return fail(temp.errorString());
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    // The mode is set while the file has only its temporary name, so that the data never stands
    // under its real name with wider permissions.
    if (::fchmod(temp.handle(), mode_t(mode)) != 0)
        return fail(systemError());
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        return fail(temp.errorString());
    // Replacing, the new bytes reach the disk before the name moves: the old file is at stake.
    if (replace && ::fsync(temp.handle()) != 0)
        return fail(QStringLiteral("cannot write %1 to the disk: %2").arg(path, systemError()));
    temp.close();
    reached(path, AtomicWriteStep::TemporaryWritten);
    // rename() replaces the name in one step: it always holds a whole file, the old or the new.
    const int moved = replace ? std::rename(tempName.constData(), targetName.constData())
                              : renameNoReplace(tempName, targetName);
    if (moved != 0) {
        if (errno == EEXIST && exists)
            *exists = true;
        return fail(QStringLiteral("cannot write %1: %2").arg(path, systemError()));
    }
    temp.setAutoRemove(false);
    reached(path, AtomicWriteStep::Renamed);
    if (!replace) {
        // A new name puts nothing old at stake: it is flushed right after, off the caller's
        // thread. A machine stopping within those milliseconds may lose the new file; the
        // caller (a capture) does not wait for the disk.
        static Flusher flusher;
        flusher.start([path, folder] {
            FlushToDisk(path);
            syncFolder(folder);
        });
        return true;
    }
    // The new file is in place whatever this answers: a folder that cannot be flushed (some
    // network file systems) is no reason to report the file as unwritten.
    syncFolder(folder);
    reached(path, AtomicWriteStep::Done);
    return true;
}

bool FlushToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool PrepareOwnerOnlyFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

void SetAtomicWriteHook(AtomicWriteHook h)
{
    hook() = std::move(h);
}

} // namespace sys
