/*
 * Helpers shared by backup and restore work. They build date-range parameters and progress text,
 * test the cancel flag, and list, copy and compare files through POSIX calls. A mark table in the
 * database records that a work item's database change was committed. Work databases are removed
 * together with their side files. Folders are made while noting each one created, so they can be
 * removed again. The source of a restore is checked before use.
 */
#include "workstation/exchange/BackupWork.h"

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "platform/system/Files.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>

Q_LOGGING_CATEGORY(lcBackup, "tarnix.backup", QtWarningMsg)

namespace backupwork {

QVariantList rangeParams(const BackupDateRange &range)
{
    // Both values are yyyy-MM-dd text; the second is the day after range.end, so every time on the
    // end day lies below it.
    return {range.start.toString(QStringLiteral("yyyy-MM-dd")),
            range.end.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))};
}

QString progressText(const QString &verb, const QString &xm, const QString &jcbh, int position,
                     int count)
{
    // For example, position 3 and count 10 with jcbh J1 give verb + xm + "(J1) 的资料   3/10".
    return verb + xm + QStringLiteral("(") + jcbh + QStringLiteral(") 的资料   ") +
           QString::number(position) + QStringLiteral("/") + QString::number(count);
}

bool cancelled(const BackupCancel *cancel)
{
    // A null pointer means the work can never be cancelled.
    return cancel && cancel->load(std::memory_order_relaxed);
}

QString folderOf(const QString &root, const QString &name)
{
    return QDir(root).filePath(name);
}

bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath is empty for a missing path, so two missing folders never count as the
    // same.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool renamePath(const QString &from, const QString &to)
{
    // Calls ::rename directly so errno stays readable for callers (keepAside tests EXDEV) and an
    // existing target is replaced.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool matchesMask(const QString &name, const QString &mask)
{
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    // Fast path for a plain "*.ext" mask: a case-insensitive suffix test, so "*.jpg" matches
    // "A.JPG"; any other mask goes through a wildcard regular expression.
    if (mask.startsWith(QLatin1String("*.")) && !mask.mid(1).contains(QLatin1Char('*'))
        && !mask.contains(QLatin1Char('?')))
        return name.endsWith(mask.mid(1), Qt::CaseInsensitive);
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                              QRegularExpression::CaseInsensitiveOption)
        .match(name)
        .hasMatch();
}

QStringList fileNamesIn(const QString &folder, const QString &mask, bool *isFolder)
{
    QStringList names;
    // Set false first, so it turns true only once opendir succeeds.
    if (isFolder)
        *isFolder = false;
    if (folder.trimmed().isEmpty())
        return names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    if (isFolder)
        *isFolder = true;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const char *n = entry->d_name;
        // Skips the "." and ".." entries.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // d_type is trusted for regular files; links and DT_UNKNOWN entries (file systems that
        // leave d_type unset) need a stat.
        bool file = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // A link that leads nowhere counts as a file: its copy fails and is named.
            struct stat st{};
            if (::fstatat(fd, n, &st, 0) == 0)
                file = S_ISREG(st.st_mode);
            else
                file = ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        }
        if (!file)
            continue;
        const QString name = QFile::decodeName(n);
        // A picture write cut off by a crash is no file of the examination's.
        if (matchesMask(name, mask) && !sys::IsAtomicWriteTemp(name))
            names << name;
    }
    ::closedir(dir);
    // readdir gives no fixed order, so names are sorted for a stable result.
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool copyBytes(const QByteArray &from, const QByteArray &temp, unsigned mode)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL makes the open fail when temp already exists, so no existing file is ever
    // overwritten.
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (out < 0) {
        ::close(in);
        return false;
    }
    // The mode asked for, not what the umask leaves of it: a disc's files are made for others.
    bool ok = ::fchmod(out, mode_t(mode)) == 0;
    // Copies the size seen at open time.
    off_t left = st.st_size;
    while (ok && left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0)
            break; // the file shrank while it was read; what was there is copied
        if (errno == EINTR)
            continue;
        // These errors mean copy_file_range cannot be used here, so the copy falls back to plain
        // reads and writes; any other error fails the copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
            ok = false;
            break;
        }
        // The kernel cannot copy between these file systems: plain reads and writes, through a
        // buffer kept per copying thread. Made on first use: as an array in thread-local storage it
        // would be a megabyte that every thread of the program clears when it starts.
        constexpr size_t BufferSize = 1 << 20;
        static thread_local std::unique_ptr<char[]> buffer;
        if (!buffer)
            buffer.reset(new char[BufferSize]);
        // copy_file_range with null offsets advances both file offsets, so the fallback resumes
        // where the kernel copy stopped.
        for (;;) {
            const ssize_t r = ::read(in, buffer.get(), BufferSize);
            if (r == 0)
                break;
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(out, buffer.get() + done, size_t(r - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    ok = false;
                    break;
                }
                done += w;
            }
            if (!ok)
                break;
        }
        // The fallback reads to end of file, so the outer loop ends.
        left = 0;
    }
    ::close(in);
    // An error reported only at close, such as a delayed write failure, also fails the copy.
    if (::close(out) != 0)
        ok = false;
    // On failure the temporary file is unlinked, so no partial copy is left under its name.
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

bool sameBytes(const QString &a, const QString &b)
{
    struct stat sa{}, sb{};
    const QByteArray na = QFile::encodeName(a), nb = QFile::encodeName(b);
    // Files of different sizes, or any file that is not regular, are never the same, and neither
    // is read.
    if (::stat(nb.constData(), &sb) != 0 || ::stat(na.constData(), &sa) != 0 || !S_ISREG(sa.st_mode)
        || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    const int fa = ::open(na.constData(), O_RDONLY | O_CLOEXEC);
    const int fb = fa < 0 ? -1 : ::open(nb.constData(), O_RDONLY | O_CLOEXEC);
    // Large reads: a restore compares a clinic's whole database with its copy. The buffers are
    // kept per thread and made on first use (see copyBytes).
    constexpr size_t Chunk = 1 << 20;
    static thread_local std::unique_ptr<char[]> bufferA, bufferB;
    if (!bufferA) {
        bufferA.reset(new char[Chunk]);
        bufferB.reset(new char[Chunk]);
    }
    // Reads up to Chunk bytes, as many as the file still holds; -1 on an error.
    const auto fill = [](int fd, char *buffer) -> ssize_t {
        size_t got = 0;
        while (got < Chunk) {
            const ssize_t r = ::read(fd, buffer + got, Chunk - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return -1;
            if (r == 0)
                break;
            got += size_t(r);
        }
        return ssize_t(got);
    };
    bool same = fa >= 0 && fb >= 0;
    while (same) {
        const ssize_t ra = fill(fa, bufferA.get());
        const ssize_t rb = fill(fb, bufferB.get());
        // At end of file both fills return 0 and memcmp over 0 bytes matches; for example, a 2.5
        // MiB pair is compared in chunks of 1, 1 and 0.5 MiB, then stops on the empty fill.
        same = ra >= 0 && ra == rb && std::memcmp(bufferA.get(), bufferB.get(), size_t(ra)) == 0;
        if (ra == 0)
            break;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

QString noteLine(const QStringList &fields)
{
    return fields.join(QLatin1Char('\t'));
}

void markWorkCommitted(sql::Database &db, const QString &note)
{
    // The table is created on first use; INSERT OR REPLACE makes marking the same note twice
    // harmless.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Note TEXT PRIMARY KEY)").arg(WorkMarkTable));
    db.execute(QStringLiteral("INSERT OR REPLACE INTO %1 (Note) VALUES (?)").arg(WorkMarkTable), {note});
}

bool workMarkedCommitted(sql::Database &db, const QString &note)
{
    // A missing table means the note was never marked, not an error.
    return db.tableExists(WorkMarkTable)
           && db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE Note = ?").arg(WorkMarkTable), {note}).isValid();
}

void clearWorkMark(sql::Database &db, const QString &note)
{
    if (db.tableExists(WorkMarkTable))
        db.execute(QStringLiteral("DELETE FROM %1 WHERE Note = ?").arg(WorkMarkTable), {note});
}

void removeWorkDatabase(const QString &path)
{
    // The empty suffix removes the database itself; the others remove SQLite's rollback journal,
    // WAL and shared-memory files.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void removeMadeFolders(const QStringList &made)
{
    // Removes in reverse order of creation, so the deepest folders go first; rmdir only removes
    // empty folders, so any folder that received files stays.
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        QDir().rmdir(*it);
}

bool makeFolderNoting(const QString &folder, QStringList &made)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    // Parents are made first by recursion, so made lists the outermost new folder first; the
    // recursion stops when the path is its own parent, at the root.
    if (parent != folder && !makeFolderNoting(parent, made))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) {
        made << folder;
        return true;
    }
    // If mkdir fails but the folder now exists, that counts as success, but the folder is not
    // recorded in made and will not be removed.
    return QFileInfo(folder).isDir();
}

void openBackup(sql::Database &db, const QString &path,
                sql::Database::Mode mode)
{
    db.open(path, DBPasswordBytes(), mode);
}

bool keepAside(const QString &origin, const QString &kept)
{
    if (!QDir().mkpath(QFileInfo(kept).absolutePath()))
        return false;
    // A rename is tried first; only EXDEV, a different file system, falls back to copying, and
    // every other error fails.
    if (renamePath(origin, kept))
        return true;
    if (errno != EXDEV)
        return false;
    // The origin is unlinked only after its copy has succeeded.
    return CopyOneFile(origin, kept) && ::unlink(QFile::encodeName(origin).constData()) == 0;
}

void reportProgress(const BackupProgress &progress, int position, int count, const QString &text)
{
    if (progress)
        progress(position, count, text);
}

bool provedRestoreSource(const QString &backupFile, BackupOutcome &outcome, const std::atomic_bool *stop)
{
    QString why;
    bool damaged = false;
    if (IsUsableBackupFile(backupFile, &why, &damaged, true, stop))
        return true;
    // A stopped check is reported as a stop: sourceRefused and sourceDamaged stay untouched.
    if (stop && stop->load()) {
        outcome.error = QStringLiteral("the check of %1 was stopped").arg(backupFile);
        return false;
    }
    qCWarning(lcBackup) << "restore source refused:" << why;
    outcome.error = why;
    outcome.sourceRefused = true;
    outcome.sourceDamaged = damaged;
    return false;
}

} // namespace backupwork
