#include "workstation/exchange/DatabaseBackup.h"

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "common/ExamPaths.h"
#include "common/imaging/PositionMarks.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcBackup, "tarnix.backup", QtWarningMsg)

namespace {

const QString RowQuery = QStringLiteral(
    "select sID,jcbh,xm,picdir,VideoDir,aphoto,jcsj,sysdate from PatientInfo%1 order by jcbh");
const QString RangeCondition = QStringLiteral(" where jcsj >= ? and jcsj < ?");

// The temporary names of the work: a copy being written (".part~"), a file restored but not yet
// moved in (".restore~"), and the notes a running backup or restore keeps.
const QString PartSuffix = QStringLiteral(".part~");
const QString RestoreSuffix = QStringLiteral(".restore~");
const QString NotePrefix = QStringLiteral(".exchange-work-");
const QString NoteSuffix = QStringLiteral("~");

QVariantList rangeParams(const BackupDateRange &range)
{
    return {range.start.toString(QStringLiteral("yyyy-MM-dd")),
            range.end.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))};
}

QString progressText(const QString &verb, const QString &xm, const QString &jcbh, int position,
                     int count)
{
    return verb + xm + QStringLiteral("(") + jcbh + QStringLiteral(") 的资料   ") +
           QString::number(position) + QStringLiteral("/") + QString::number(count);
}

bool cancelled(const BackupCancel *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

QString folderOf(const QString &root, const QString &name)
{
    return QDir(root).filePath(name);
}

bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool renamePath(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Whether a file name matches a copy mask, without regard to case: "*" and "*.*" take every file,
// "*.ext" those ending so; other masks as wildcards.
bool matchesMask(const QString &name, const QString &mask)
{
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    if (mask.startsWith(QLatin1String("*.")) && !mask.mid(1).contains(QLatin1Char('*'))
        && !mask.contains(QLatin1Char('?')))
        return name.endsWith(mask.mid(1), Qt::CaseInsensitive);
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                              QRegularExpression::CaseInsensitiveOption)
        .match(name)
        .hasMatch();
}

// The names of the files directly in a folder that match mask (hidden ones too, links to files
// followed, no folders). Read with the system's own listing: a backup walks a folder per
// examination, most of them empty, and a listing that looks at every entry's details would
// take longer than the copies.
QStringList fileNamesIn(const QString &folder, const QString &mask, bool *isFolder = nullptr)
{
    QStringList names;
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
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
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
        if (matchesMask(name, mask))
            names << name;
    }
    ::closedir(dir);
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Copies the bytes of source into a new file at temp (which must not exist), with mode.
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
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (out < 0) {
        ::close(in);
        return false;
    }
    // The mode asked for, not what the umask leaves of it: a disc's files are made for others.
    bool ok = ::fchmod(out, mode_t(mode)) == 0;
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
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
            ok = false;
            break;
        }
        // The kernel cannot copy between these file systems: plain reads and writes.
        static thread_local char buffer[1 << 20];
        for (;;) {
            const ssize_t r = ::read(in, buffer, sizeof buffer);
            if (r == 0)
                break;
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(out, buffer + done, size_t(r - done));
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
        left = 0;
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

// Where a stored examination folder lies once resolved, when it lies inside the root; "" when it
// does not. Most stored folders are the root as stored followed by one plain name: those are
// resolved from the root resolved once, with one look at the last part, instead of a look at
// every part of the path for each of a hundred thousand examinations.
class RootFolders
{
public:
    explicit RootFolders(const QString &root)
        : m_root(QDir::cleanPath(QDir::fromNativeSeparators(root.trimmed()))),
          m_resolved(root.trimmed().isEmpty() ? QString() : ResolvedFolder(root))
    {
    }

    QString resolve(const QString &stored) const
    {
        if (m_resolved.isEmpty())
            return {};
        const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(stored.trimmed()));
        const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && QStringView(clean).left(slash) == m_root) {
            const QString leaf = clean.mid(slash + 1);
            if (IsSafeExamNumber(leaf)) {
                const QString candidate = m_resolved + QLatin1Char('/') + leaf;
                struct stat st{};
                // Anything but a link (or nothing yet) is the folder itself.
                if (::lstat(QFile::encodeName(candidate).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
                    return candidate;
            }
        }
        return FolderUnderRoot(stored, m_root);
    }

private:
    QString m_root;
    QString m_resolved;
};

// A file that comes back under a temporary name beside its target and moves in at the end.
struct StagedFile
{
    QString temp;
    QString target;
};

// The notes of a running backup or restore: a small file in the notes folder naming what the
// work leaves on disk while it runs. Removed when the work ends; after a crash the next start
// follows it (ClearBackupLeftovers).
class WorkNote
{
public:
    WorkNote(const QString &folder, const QStringList &lines)
    {
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        QTemporaryFile file(QDir(folder).filePath(NotePrefix + QStringLiteral("XXXXXX") + NoteSuffix));
        file.setAutoRemove(false);
        if (!file.open())
            return;
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        file.flush();
        ::fsync(file.handle());
        m_path = file.fileName();
    }
    // Adds a line once the work has passed a point of no return.
    void add(const QString &line)
    {
        QFile file(m_path);
        if (m_path.isEmpty() || !file.open(QIODevice::Append))
            return;
        file.write((line + QLatin1Char('\n')).toUtf8());
        file.flush();
        ::fsync(file.handle());
    }
    ~WorkNote()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    WorkNote(const WorkNote &) = delete;
    WorkNote &operator=(const WorkNote &) = delete;

private:
    QString m_path;
};

QString noteLine(const QStringList &fields)
{
    return fields.join(QLatin1Char('\t'));
}

// The files a restore brings back under temporary names beside their targets (the target's own
// name plus RestoreSuffix), to be moved in with the database change or removed.
class StagedFiles
{
public:

    // Copies the files of source (listed in names) matching mask into target. A file that this
    // restore has already brought into another folder (the whole restore puts an examination's
    // images into its video folder as well) gets a second name for that copy instead of a copy
    // of its own, where the folders allow it. A file staged twice for one target keeps the last.
    void stage(const QString &source, const QStringList &names, const QString &target,
               const QString &mask)
    {
        QStringList matching;
        for (const QString &name : names)
            if (matchesMask(name, mask))
                matching << name;
        if (matching.isEmpty() || target.isEmpty() || sameFolder(source, target))
            return;
        const QDir from(source);
        const QDir to(target);
        for (const QString &name : std::as_const(matching)) {
            const QString dest = to.filePath(name);
            const QString temp = dest + RestoreSuffix;
            const QString original = from.filePath(name);
            const QByteArray tempName = QFile::encodeName(temp);
            ::unlink(tempName.constData());
            const auto copied = m_copyOf.constFind(original);
            const bool ok = (copied != m_copyOf.constEnd()
                             && ::link(QFile::encodeName(*copied).constData(), tempName.constData()) == 0)
                            || copyBytes(QFile::encodeName(original), tempName, 0600);
            if (!ok) {
                m_failed << original;
                continue;
            }
            if (copied == m_copyOf.constEnd())
                m_copyOf.insert(original, temp);
            if (!m_targets.contains(dest)) {
                m_targets.insert(dest);
                m_files.append({temp, dest});
            }
        }
    }

    // Moves the files into place; those that cannot move are removed and named as failed.
    void moveIn()
    {
        for (const StagedFile &f : std::as_const(m_files)) {
            if (!renamePath(f.temp, f.target)) {
                QFile::remove(f.temp);
                m_failed << f.target;
            }
        }
        m_files.clear();
    }

    void remove()
    {
        for (const StagedFile &f : std::as_const(m_files))
            QFile::remove(f.temp);
        m_files.clear();
    }

    qsizetype size() const { return m_files.size(); }
    // The files that could not be copied or moved in.
    const QStringList &failed() const { return m_failed; }

private:
    QList<StagedFile> m_files;
    QSet<QString> m_targets;
    QHash<QString, QString> m_copyOf; // a source file -> its first staged copy
    QStringList m_failed;
};

// Removes the folders that the work made, deepest first, as far as they are empty.
void removeMadeFolders(const QStringList &made)
{
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        QDir().rmdir(*it);
}

// Makes a folder with its missing parents and notes, outermost first, each one it made.
bool makeFolderNoting(const QString &folder, QStringList &made)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makeFolderNoting(parent, made))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) {
        made << folder;
        return true;
    }
    return QFileInfo(folder).isDir();
}

// The examinations of a backup or restore are worked on by a few threads at once: most of the
// time goes to making folders and copying files, which the system does faster side by side. Each
// examination goes to a lane by a key (its folder name), so that two threads never write into
// one folder, and a lane takes its examinations in their order. Each lane keeps its own record
// of what it did (T), merged by the caller. Progress counts the examinations begun, in the order
// they begin (the count and its note are taken together, so the numbers shown never run
// backwards); a cancel stops every lane before its next examination.
template<typename T>
class Lanes
{
public:
    Lanes(int count, const BackupProgress &progress, const BackupCancel *cancel)
        : m_progress(progress), m_cancel(cancel), m_records(qBound(1, count, MaxLanes))
    {
    }

    static constexpr int MaxLanes = 4;

    // Runs work(index, record) for every index of keys on the lane its key falls to;
    // text(index, position) is what the progress shows for it, position counting from 1 the
    // examinations begun.
    void run(const QStringList &keys, const std::function<QString(int, int)> &text,
             const std::function<void(int, T &)> &work)
    {
        const int n = int(keys.size());
        const int lanes = int(m_records.size());
        int begun = 0; // under m_progressLock
        auto lane = [&](int which) {
            T &record = m_records[which];
            for (int i = 0; i < n; ++i) {
                if (lanes > 1 && int(qHash(keys.at(i)) % uint(lanes)) != which)
                    continue;
                if (cancelled(m_cancel))
                    return;
                {
                    QMutexLocker lock(&m_progressLock);
                    const int position = ++begun;
                    if (m_progress)
                        m_progress(position, n, text(i, position));
                }
                work(i, record);
            }
        };
        std::vector<std::thread> threads;
        for (int which = 1; which < lanes; ++which)
            threads.emplace_back(lane, which);
        lane(0);
        for (std::thread &t : threads)
            t.join();
    }

    QList<T> &records() { return m_records; }

private:
    BackupProgress m_progress;
    const BackupCancel *m_cancel;
    QMutex m_progressLock;
    QList<T> m_records;
};

// How many threads copy side by side.
int laneCount()
{
    return QThread::idealThreadCount();
}

// A backup is read without ever being written; a connection that exports from it needs write
// access, as attached copies take the connection's mode.
void openBackup(sql::Database &db, const QString &path,
                sql::Database::Mode mode = sql::Database::Mode::ReadOnly)
{
    db.open(path, DBPasswordBytes(), mode);
}

} // namespace

bool CopyOneFile(const QString &source, const QString &target, unsigned mode)
{
    const QByteArray to = QFile::encodeName(target);
    const QByteArray temp = to + PartSuffix.toLatin1();
    ::unlink(temp.constData());
    if (!copyBytes(QFile::encodeName(source), temp, mode))
        return false;
    if (::rename(temp.constData(), to.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

QString BackupProblemsText(const BackupOutcome &outcome)
{
    constexpr int MaxNamesShown = 10;
    QString text;
    auto list = [&text](const QString &title, const QStringList &names) {
        if (names.isEmpty())
            return;
        text += QStringLiteral("\r\r") + title.arg(names.size()) + QStringLiteral("\r");
        for (int i = 0; i < names.size() && i < MaxNamesShown; ++i)
            text += QDir::toNativeSeparators(names.at(i)) + QStringLiteral("\r");
        if (names.size() > MaxNamesShown)
            text += QStringLiteral("……");
    };
    list(QStringLiteral("以下 %1 位患者的资料未恢复，因为系统中已有另一位患者使用相同的检查编号或图像文件夹："),
         outcome.skipped);
    list(QStringLiteral("以下 %1 个文件复制失败："), outcome.failedFiles);
    list(QStringLiteral("以下 %1 个文件夹不在系统设置的图像或视频文件夹内，未恢复："), outcome.outsideRoot);
    return text;
}

bool IsValidBackupRange(const BackupDateRange &range)
{
    return range.start.isValid() && range.end.isValid() && range.start <= range.end;
}

QString LastPathComponent(const QString &path)
{
    const QString p = QDir::fromNativeSeparators(path.trimmed());
    if (p.isEmpty() || p.endsWith(QLatin1Char('/')))
        return {};
    return p.section(QLatin1Char('/'), -1);
}

QFileInfoList FolderFilesMatching(const QString &folder, const QString &mask)
{
    if (folder.trimmed().isEmpty())
        return {};
    // "*.*" means every file, with or without an extension.
    const QString pattern = mask == QStringLiteral("*.*") ? QStringLiteral("*") : mask;
    return QDir(folder).entryInfoList(
        {pattern}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool CopyFolderFiles(const QString &sourceDir, const QString &targetDir, const QString &mask,
                     QStringList *failed, unsigned mode)
{
    if (sourceDir.trimmed().isEmpty() || targetDir.trimmed().isEmpty())
        return false;
    // Listed first: most examination folders are empty, and that is the cheapest thing to find.
    bool isFolder = false;
    const QStringList names = fileNamesIn(sourceDir, mask, &isFolder);
    if (!isFolder || (!names.isEmpty() && sameFolder(sourceDir, targetDir)))
        return false;
    const QDir source(sourceDir);
    const QDir target(targetDir);
    for (const QString &name : names) {
        if (!CopyOneFile(source.filePath(name), target.filePath(name), mode) && failed)
            failed->append(source.filePath(name));
    }
    return true;
}

bool IsProtectedFile(const QString &path, const QStringList &protectedFiles)
{
    const QString mine = ResolvedFolder(QFileInfo(path).absoluteFilePath());
    for (const QString &p : protectedFiles) {
        const QString theirs = ResolvedFolder(QFileInfo(p).absoluteFilePath());
        if (!mine.isEmpty() && mine == theirs)
            return true;
    }
    return false;
}

BackupOutcome BackupDatabase(sql::Database &live, const QString &backupFolder,
                             const QString &backupFile, const std::optional<BackupDateRange> &range,
                             const BackupPlaces &places, const BackupProgress &progress,
                             const BackupCancel *cancel)
{
    BackupOutcome outcome;
    if (IsProtectedFile(backupFile, places.protectedFiles)) {
        outcome.error = QStringLiteral("备份文件不能是系统数据库或它的副本。");
        return outcome;
    }
    if (range && !IsValidBackupRange(*range)) {
        outcome.error = QStringLiteral("结束时间必须在开始时间之后。");
        return outcome;
    }
    const QString temp = backupFile + PartSuffix;
    WorkNote note(places.notesFolder, {QStringLiteral("backup"), noteLine({QStringLiteral("file"), temp}),
                                       noteLine({QStringLiteral("set"), backupFolder})});
    QElapsedTimer clock;
    clock.start();
    sql::ResultSet rows;
    try {
        QFile::remove(temp);
        // A connection of its own, so that the work can run on a worker while the window's
        // connection stays where it is. One read transaction: the rows listed are those of the
        // snapshot, whatever is saved meanwhile.
        sql::Database source;
        source.open(live.path(), DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        source.execScript(QStringLiteral("BEGIN"));
        source.backupTo(temp, DBPasswordBytes());
        const qint64 pages = source.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        const qint64 freePages = source.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong();
        rows = range ? source.select(RowQuery.arg(RangeCondition), rangeParams(*range))
                     : source.select(RowQuery.arg(QString()));
        source.execScript(QStringLiteral("COMMIT"));
        // The page copy keeps the free pages. The live file is compacted at every exit, so they
        // are few; where they are many, the copy is compacted.
        if (freePages * 10 > pages) {
            sql::Database copy;
            copy.open(temp, DBPasswordBytes());
            copy.vacuum();
        }
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "backup failed:" << e.message();
        QFile::remove(temp);
        outcome.error = e.message();
        return outcome;
    }
    const int n = rows.size();
    outcome.examinations = n;
    qCInfo(lcBackup) << "backup: database copied and" << n << "examinations listed in" << clock.restart() << "ms";
    // What each lane made and could not copy.
    struct Done
    {
        QStringList made, failed;
    };
    QStringList keys;
    for (const QVariantList &r : std::as_const(rows.rows))
        keys << LastPathComponent(r.at(3).toString());
    Lanes<Done> lanes(laneCount(), progress, cancel);
    lanes.run(
        keys,
        [&](int i, int position) {
            return progressText(QStringLiteral("正在备份患者 "), rows.rows.at(i).at(2).toString(),
                                rows.rows.at(i).at(1).toString(), position, n);
        },
        [&](int i, Done &done) {
            const QString picdir = rows.rows.at(i).at(3).toString();
            const QString &l = keys.at(i);
            // The folder name comes from a stored path: it must stay one folder inside the set.
            if (l.isEmpty() || !IsSafeExamNumber(l))
                return;
            const QString examFolder = folderOf(backupFolder, l);
            if (::mkdir(QFile::encodeName(examFolder).constData(), 0700) == 0)
                done.made << examFolder;
            else if (!QFileInfo(examFolder).isDir()) {
                done.failed << examFolder;
                return;
            }
            CopyFolderFiles(picdir, examFolder, QStringLiteral("*.*"), &done.failed);
            CopyFolderFiles(rows.rows.at(i).at(4).toString(), examFolder, QStringLiteral("*.*"),
                            &done.failed);
        });
    QStringList made;
    for (const Done &done : std::as_const(lanes.records())) {
        made << done.made;
        outcome.failedFiles << done.failed;
    }
    // A cancel that came while the last examinations were copied still counts: nothing is in
    // place yet.
    outcome.cancelled = cancelled(cancel);
    if (outcome.cancelled) {
        // Nothing of this run is left: no file that names an incomplete set, no new folders.
        QFile::remove(temp);
        for (const QString &folder : std::as_const(made))
            QDir(folder).removeRecursively();
        outcome.failedFiles.clear();
        return outcome;
    }
    qCInfo(lcBackup) << "backup: files copied in" << clock.elapsed() << "ms";
    if (!renamePath(temp, backupFile)) {
        QFile::remove(temp);
        outcome.error = QStringLiteral("cannot rename %1 to %2").arg(temp, backupFile);
        return outcome;
    }
    outcome.databaseWritten = true;
    return outcome;
}

const QStringList &RestoredPatientColumns()
{
    static const QStringList columns = {
        QStringLiteral("jcbh1"),    QStringLiteral("xm"),        QStringLiteral("py"),
        QStringLiteral("xb"),       QStringLiteral("zb"),        QStringLiteral("zyh"),
        QStringLiteral("nl"),       QStringLiteral("nldw"),      QStringLiteral("fb"),
        QStringLiteral("sqks"),     QStringLiteral("sqys"),      QStringLiteral("zzys"),
        QStringLiteral("cwh"),      QStringLiteral("jcs"),       QStringLiteral("jcys"),
        QStringLiteral("bgys"),     QStringLiteral("jcxm"),      QStringLiteral("jcsj"),
        QStringLiteral("sysdate"),  QStringLiteral("lczd"),      QStringLiteral("lxdz"),
        QStringLiteral("lxdh"),     QStringLiteral("yzbm"),      QStringLiteral("brzs"),
        QStringLiteral("ysk"),      QStringLiteral("sjk"),       QStringLiteral("aphoto"),
        QStringLiteral("picdir"),   QStringLiteral("cssj"),      QStringLiteral("csyj"),
        QStringLiteral("blzd"),     QStringLiteral("VideoDir"),  QStringLiteral("OD"),
        QStringLiteral("OS"),       QStringLiteral("BirthDay"),  QStringLiteral("cssjTxt"),
        QStringLiteral("csyjTxt"),  QStringLiteral("JianYi"),    QStringLiteral("GZDW"),
        QStringLiteral("DWDZ"),     QStringLiteral("YunCi"),     QStringLiteral("ChanCi"),
        QStringLiteral("BloodType"), QStringLiteral("fzjc"),     QStringLiteral("mzfs"),
        QStringLiteral("mzys"),     QStringLiteral("zsys"),      QStringLiteral("qxhs"),
        QStringLiteral("xhhs"),     QStringLiteral("jcf"),       QStringLiteral("ChuZhen"),
        QStringLiteral("UserName"), QStringLiteral("TrueName"),  QStringLiteral("ZhiYe"),
    };
    return columns;
}

bool IsUsableBackupFile(const QString &path, QString *why, bool *unreadable)
{
    const DatabaseFitness fitness =
        DatabaseFileFitness(path, DatabaseUse::Workstation, false, sql::Database::Mode::ReadOnly);
    if (why)
        *why = fitness.reason;
    if (unreadable)
        *unreadable = fitness.verdict == DatabaseFitness::Unreadable;
    return fitness.usable();
}

namespace {

QString safetyCopyPattern()
{
    return SafetyCopyName(QDateTime(QDate(2000, 1, 1), QTime(0, 0)))
        .replace(QStringLiteral("2000-01-01 00.00.00"), QStringLiteral("*"));
}

// Keeps the database that a restore replaces: the closed live file becomes the safety copy by a
// second name (no bytes copied) where the folder allows it, by a copy otherwise.
bool keepAsSafetyCopy(const QString &livePath, const QString &safetyCopy)
{
    QFile::remove(safetyCopy);
    if (::link(QFile::encodeName(livePath).constData(), QFile::encodeName(safetyCopy).constData()) == 0)
        return true;
    return CopyOneFile(livePath, safetyCopy);
}

void reportProgress(const BackupProgress &progress, int position, int count, const QString &text)
{
    if (progress)
        progress(position, count, text);
}

} // namespace

void PruneSafetyCopies(const QString &folder, int keep)
{
    if (folder.isEmpty())
        return;
    // The names carry the time they were made, so name order is age order.
    QStringList copies = QDir(folder).entryList({safetyCopyPattern()}, QDir::Files, QDir::Name);
    while (copies.size() > keep)
        QFile::remove(QDir(folder).filePath(copies.takeFirst()));
}

BackupOutcome RestoreWholeDatabase(sql::Database &live, const QString &backupFile,
                                   const QString &safetyCopy, const BackupPlaces &places,
                                   const std::function<void()> &closeLive,
                                   const std::function<void()> &reopenLive,
                                   const BackupProgress &progress, const BackupCancel *cancel)
{
    BackupOutcome outcome;
    if (IsProtectedFile(backupFile, places.protectedFiles) ||
        IsProtectedFile(safetyCopy, places.protectedFiles)) {
        outcome.error = QStringLiteral("不能用系统数据库或它的副本恢复。");
        return outcome;
    }
    QElapsedTimer clock;
    clock.start();
    QString why;
    if (!IsUsableBackupFile(backupFile, &why)) {
        outcome.error = why;
        return outcome;
    }
    const QString livePath = live.path();
    const QString staged = livePath + RestoreSuffix;
    sql::ResultSet rows;
    bool lacksMarks = false;
    try {
        sql::Database backup;
        openBackup(backup, backupFile);
        rows = backup.select(RowQuery.arg(QString()));
        lacksMarks = !backup.tableExists(QStringLiteral("PatientImagePos"));
    } catch (const sql::SqlError &e) {
        outcome.error = e.message();
        return outcome;
    }
    const int n = rows.size();
    outcome.examinations = n;

    // Where each examination's files go, decided before anything is written.
    struct Target
    {
        int row;
        QString l, v, picdir, videoDir;
        bool picOk = false, videoOk = false;
    };
    const RootFolders picRoot(places.picRoot), videoRoot(places.videoRoot);
    QList<Target> targets;
    QStringList noteLines = {QStringLiteral("whole"), noteLine({QStringLiteral("file"), staged})};
    for (int i = 0; i < n; ++i) {
        Target t;
        t.row = i;
        const QString picdir = rows.rows.at(i).at(3).toString();
        const QString videoDir = rows.rows.at(i).at(4).toString();
        t.l = LastPathComponent(picdir);
        t.v = LastPathComponent(videoDir);
        if (!t.v.isEmpty()) {
            t.videoDir = videoRoot.resolve(videoDir);
            t.videoOk = !t.videoDir.isEmpty();
            if (!t.videoOk)
                outcome.outsideRoot << videoDir;
        }
        if (!t.l.isEmpty() && IsSafeExamNumber(t.l)) {
            t.picdir = picRoot.resolve(picdir);
            t.picOk = !t.picdir.isEmpty();
            if (!t.picOk)
                outcome.outsideRoot << picdir;
        }
        if (t.picOk)
            noteLines << noteLine({QStringLiteral("dir"), t.picdir});
        if (t.videoOk)
            noteLines << noteLine({QStringLiteral("dir"), t.videoDir});
        targets << t;
    }

    WorkNote note(places.notesFolder, noteLines);
    // What each lane made, staged and could not copy.
    struct Done
    {
        QStringList made, failed;
        StagedFiles staged;
    };
    Lanes<Done> lanes(laneCount(), progress, cancel);
    auto undo = [&] {
        for (Done &done : lanes.records()) {
            done.staged.remove();
            removeMadeFolders(done.made);
        }
        QFile::remove(staged);
    };
    try {
        reportProgress(progress, 0, n, QStringLiteral("正在复制备份的系统数据库，请稍候 ..."));
        // The backup goes beside the live file as it is: it was checked above and is read only
        // there, so its bytes are the database.
        QFile::remove(staged);
        if (!CopyOneFile(backupFile, staged))
            throw sql::SqlError(QStringLiteral("cannot copy %1 to %2").arg(backupFile, staged), 14);
        if (lacksMarks) {
            // Made as the programs make it for older databases, before anybody works on it.
            sql::Database copy;
            copy.open(staged, DBPasswordBytes());
            EnsurePositionMarkTable(copy);
        }
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "whole restore failed:" << e.message();
        undo();
        outcome.error = e.message();
        return outcome;
    }
    qCInfo(lcBackup) << "whole restore: backup checked, listed and copied in" << clock.restart() << "ms";

    const QString setFolder = QFileInfo(backupFile).absolutePath();
    QStringList keys;
    for (const Target &t : std::as_const(targets))
        keys << (t.picOk ? t.l : t.v);
    lanes.run(
        keys,
        [&](int i, int position) {
            return progressText(QStringLiteral("正在恢复患者 "), rows.rows.at(i).at(2).toString(),
                                rows.rows.at(i).at(1).toString(), position, n);
        },
        [&](int i, Done &done) {
            const Target &t = targets.at(i);
            if (t.videoOk && !makeFolderNoting(t.videoDir, done.made)) {
                done.failed << t.videoDir;
                return;
            }
            QStringList fromNames;
            if (t.picOk) {
                if (!makeFolderNoting(t.picdir, done.made)) {
                    done.failed << t.picdir;
                    return;
                }
                const QString from = folderOf(setFolder, t.l);
                fromNames = fileNamesIn(from, QStringLiteral("*"));
                done.staged.stage(from, fromNames, t.picdir, QStringLiteral("*.jpg"));
                // The whole video folder comes just below; its videos need not be copied twice.
                if (t.videoOk && !(IsSafeExamNumber(t.v) && t.v == t.l))
                    done.staged.stage(from, fromNames, t.videoDir, QStringLiteral("*.avi"));
            }
            if (t.videoOk && IsSafeExamNumber(t.v)) {
                const QString from = folderOf(setFolder, t.v);
                const QStringList names =
                    t.picOk && t.v == t.l ? fromNames : fileNamesIn(from, QStringLiteral("*"));
                done.staged.stage(from, names, t.videoDir, QStringLiteral("*"));
            }
        });
    // A cancel that came while the last examinations were copied still counts: nothing is in
    // place yet.
    if (cancelled(cancel)) {
        undo();
        outcome.cancelled = true;
        outcome.outsideRoot.clear();
        return outcome;
    }
    qsizetype stagedCount = 0;
    for (const Done &done : std::as_const(lanes.records()))
        stagedCount += done.staged.size();
    qCInfo(lcBackup) << "whole restore:" << stagedCount << "files copied in" << clock.restart() << "ms";

    // The swap: the live file is kept as the safety copy and the restored one takes its place.
    if (closeLive)
        closeLive();
    bool swapped = false;
    if (!keepAsSafetyCopy(livePath, safetyCopy))
        outcome.error = QStringLiteral("cannot keep the database as %1").arg(safetyCopy);
    else if (!renamePath(staged, livePath))
        outcome.error = QStringLiteral("cannot replace %1").arg(livePath);
    else
        swapped = true;
    if (reopenLive)
        reopenLive();
    if (!swapped) {
        qCWarning(lcBackup) << "whole restore failed:" << outcome.error;
        undo();
        return outcome;
    }
    outcome.databaseWritten = true;
    reportProgress(progress, n, n, QStringLiteral("正在完成恢复，请稍候 ..."));
    for (Done &done : lanes.records()) {
        done.staged.moveIn();
        outcome.failedFiles << done.failed << done.staged.failed();
    }
    PruneSafetyCopies(QFileInfo(safetyCopy).absolutePath());
    qCInfo(lcBackup) << "whole restore: swapped and files moved in in" << clock.elapsed() << "ms";
    return outcome;
}

namespace {

// The columns an examination that comes back whole takes over: every column both tables have,
// but the row number.
QStringList sharedColumns(sql::Database &live, sql::Database &backup, const QString &table)
{
    QStringList columns;
    const QStringList backupColumns = backup.columnNames(table);
    for (const QString &c : live.columnNames(table)) {
        if (c.compare(QStringLiteral("sID"), Qt::CaseInsensitive) == 0)
            continue;
        for (const QString &b : backupColumns)
            if (b.compare(c, Qt::CaseInsensitive) == 0)
                columns << c;
    }
    return columns;
}

QString placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(u',');
}

// Replaces the live rows of one examination number in a table by the backup's rows, every column
// but the row number.
void copyExamRows(sql::Database &live, sql::Database &backup, const QString &table,
                  const QString &jcbh)
{
    if (!backup.tableExists(table) || !live.tableExists(table))
        return;
    const QStringList columns = sharedColumns(live, backup, table);
    live.execute(QStringLiteral("delete from %1 where jcbh = ?").arg(table), {jcbh});
    const sql::ResultSet rows = backup.select(
        QStringLiteral("select %1 from %2 where jcbh = ? order by rowid").arg(columns.join(u','), table),
        {jcbh});
    sql::Statement insert = live.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                             .arg(table, columns.join(u','), placeholders(columns.size())));
    for (const QVariantList &row : rows.rows) {
        insert.reset();
        insert.bindAll(row);
        insert.exec();
    }
}

// Whether a live row and a backup row are one registration. The moment a row was inserted is
// kept with it through edits, backups and restores; rows without one are the same only when they
// are the same row.
bool sameRegistration(const QVariant &liveSid, const QVariant &liveSysDate, const QVariant &backupSid,
                      const QVariant &backupSysDate)
{
    const QString a = liveSysDate.toString();
    const QString b = backupSysDate.toString();
    if (!a.isEmpty() && !b.isEmpty())
        return a == b;
    return liveSid.isValid() && liveSid == backupSid;
}

// A folder path as written, made comparable: separators, doubled and trailing ones, "." parts.
QString folderKey(const QString &stored)
{
    const QString trimmed = stored.trimmed();
    return trimmed.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
}

} // namespace

BackupOutcome RestoreDateRange(sql::Database &live, const QString &backupFile,
                               const BackupDateRange &range, const BackupPlaces &places,
                               const BackupProgress &progress, const BackupCancel *cancel)
{
    BackupOutcome outcome;
    if (!IsValidBackupRange(range)) {
        outcome.error = QStringLiteral("结束时间必须在开始时间之后。");
        return outcome;
    }
    if (IsProtectedFile(backupFile, places.protectedFiles)) {
        outcome.error = QStringLiteral("不能用系统数据库或它的副本恢复。");
        return outcome;
    }
    QString why;
    if (!IsUsableBackupFile(backupFile, &why)) {
        outcome.error = why;
        return outcome;
    }

    // One examination to bring back: its backup row, the live row it overwrites (none: it comes
    // back whole) and where its files go.
    struct Plan
    {
        int row;
        QVariant targetSid;
        QString l; // the last part of the stored image folder: its folder in the set
        QString picdir, videoDir;
    };
    QList<Plan> plans;
    sql::ResultSet rows;
    sql::Database backup;
    sql::Database db; // a connection of its own: the work may run on a worker
    try {
        openBackup(backup, backupFile);
        db.open(live.path(), DBPasswordBytes());
        rows = backup.select(QStringLiteral("select * from PatientInfo%1 order by jcbh").arg(RangeCondition),
                             rangeParams(range));
        const int sidColumn = rows.columnIndex(QStringLiteral("sID"));
        const int jcbhColumn = rows.columnIndex(QStringLiteral("jcbh"));
        const int xmColumn = rows.columnIndex(QStringLiteral("xm"));
        const int sysDateColumn = rows.columnIndex(QStringLiteral("sysDate"));
        const int picColumn = rows.columnIndex(QStringLiteral("picdir"));
        const int videoColumn = rows.columnIndex(QStringLiteral("VideoDir"));

        // Who holds each number and each folder in the live database now.
        struct LiveRow
        {
            QVariant sid, sysDate;
        };
        std::map<QString, QList<LiveRow>> byNumber;
        std::map<QString, QList<QVariant>> byFolder;
        const sql::ResultSet liveRows =
            db.select(QStringLiteral("select sID, jcbh, sysDate, picdir, VideoDir from PatientInfo"));
        for (const QVariantList &r : liveRows.rows) {
            byNumber[r.at(1).toString()].append({r.at(0), r.at(2)});
            for (int c : {3, 4})
                if (const QString key = folderKey(r.at(c).toString()); !key.isEmpty())
                    byFolder[key].append(r.at(0));
        }

        const RootFolders picRoot(places.picRoot), videoRoot(places.videoRoot);
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantList &r = rows.rows.at(i);
            const QString jcbh = r.at(jcbhColumn).toString();
            Plan plan{i, {}, {}, {}, {}};
            bool numberTaken = false;
            for (const LiveRow &l : byNumber[jcbh]) {
                if (sameRegistration(l.sid, l.sysDate, r.at(sidColumn), r.at(sysDateColumn)))
                    plan.targetSid = l.sid;
                else
                    numberTaken = true;
            }
            // Its folders must hold no other examination's files.
            bool folderTaken = false;
            QStringList folders;
            for (int c : {picColumn, videoColumn}) {
                const QString key = folderKey(r.at(c).toString());
                if (key.isEmpty())
                    continue;
                folders << key;
                for (const QVariant &holder : byFolder[key])
                    if (holder != plan.targetSid)
                        folderTaken = true;
            }
            if (folderTaken || (numberTaken && !plan.targetSid.isValid())) {
                outcome.skipped << jcbh + QLatin1Char(' ') + r.at(xmColumn).toString();
                continue;
            }
            // An examination that comes back now holds its number and folders for the rows that
            // follow in the backup.
            if (!plan.targetSid.isValid()) {
                const QVariant planned(QStringLiteral("planned %1").arg(i));
                byNumber[jcbh].append({planned, r.at(sysDateColumn)});
                for (const QString &key : folders)
                    byFolder[key].append(planned);
            }
            const QString picdir = r.at(picColumn).toString();
            const QString videoDir = r.at(videoColumn).toString();
            const QString l = LastPathComponent(picdir);
            if (!l.isEmpty() && IsSafeExamNumber(l)) {
                plan.l = l;
                plan.picdir = picRoot.resolve(picdir);
                if (plan.picdir.isEmpty())
                    outcome.outsideRoot << picdir;
                if (!LastPathComponent(videoDir).isEmpty()) {
                    plan.videoDir = videoRoot.resolve(videoDir);
                    if (plan.videoDir.isEmpty())
                        outcome.outsideRoot << videoDir;
                }
            }
            plans << plan;
        }
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "range restore not started:" << e.message();
        outcome.error = e.message();
        return outcome;
    }

    // The files first, under temporary names beside their targets.
    QStringList noteLines = {QStringLiteral("range")};
    const int jcbhColumn = rows.columnIndex(QStringLiteral("jcbh"));
    const int sysDateColumn = rows.columnIndex(QStringLiteral("sysDate"));
    for (const Plan &p : plans)
        for (const QString &folder : {p.picdir, p.videoDir})
            if (!folder.isEmpty())
                noteLines << noteLine({QStringLiteral("dir"), folder,
                                       p.targetSid.isValid() ? QStringLiteral("same") : QStringLiteral("new"),
                                       rows.rows.at(p.row).at(jcbhColumn).toString(),
                                       rows.rows.at(p.row).at(sysDateColumn).toString()});
    WorkNote note(places.notesFolder, noteLines);
    StagedFiles stagedFiles;
    QStringList made;
    const QString setFolder = QFileInfo(backupFile).absolutePath();
    const int n = int(plans.size());
    outcome.examinations = n;
    const int xmColumn = rows.columnIndex(QStringLiteral("xm"));
    for (int i = 0; i < n; ++i) {
        if (cancelled(cancel)) {
            outcome.cancelled = true;
            break;
        }
        const Plan &p = plans.at(i);
        const QVariantList &r = rows.rows.at(p.row);
        reportProgress(progress, i + 1, n,
                       progressText(QStringLiteral("正在恢复患者 "), r.at(xmColumn).toString(),
                                    r.at(jcbhColumn).toString(), i + 1, n));
        if (p.picdir.isEmpty())
            continue;
        if (!makeFolderNoting(p.picdir, made)) {
            outcome.failedFiles << p.picdir;
            continue;
        }
        const QString from = folderOf(setFolder, p.l);
        const QStringList names = fileNamesIn(from, QStringLiteral("*"));
        stagedFiles.stage(from, names, p.picdir, QStringLiteral("*.jpg"));
        if (!p.videoDir.isEmpty() && makeFolderNoting(p.videoDir, made))
            stagedFiles.stage(from, names, p.videoDir, QStringLiteral("*.avi"));
    }
    auto undo = [&] {
        stagedFiles.remove();
        removeMadeFolders(made);
    };
    if (outcome.cancelled) {
        undo();
        outcome.failedFiles.clear();
        outcome.outsideRoot.clear();
        outcome.skipped.clear();
        return outcome;
    }

    // Then the rows, in one transaction.
    try {
        const QStringList &columns = RestoredPatientColumns();
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral(" = ?");
        const QStringList whole = sharedColumns(db, backup, QStringLiteral("PatientInfo"));
        sql::Transaction transaction(db);
        sql::Statement update = db.prepare(
            QStringLiteral("update PatientInfo set %1 where sID = ?").arg(sets.join(u',')));
        sql::Statement insert = db.prepare(QStringLiteral("insert into PatientInfo (%1) values (%2)")
                                               .arg(whole.join(u','), placeholders(whole.size())));
        for (const Plan &p : plans) {
            const QVariantList &r = rows.rows.at(p.row);
            // Values travel with their types: a number stays a number, an empty field stays NULL.
            QVariantList values;
            if (p.targetSid.isValid()) {
                for (const QString &c : columns)
                    values << rows.value(p.row, c);
                update.reset();
                update.bindAll(values + QVariantList{p.targetSid});
                update.exec();
                continue;
            }
            for (const QString &c : whole)
                values << rows.value(p.row, c);
            insert.reset();
            insert.bindAll(values);
            insert.exec();
            // Deleting an examination deletes its image names and marks: the backup holds the
            // only ones left.
            const QString jcbh = r.at(jcbhColumn).toString();
            copyExamRows(db, backup, QStringLiteral("PatientImageFlag"), jcbh);
            copyExamRows(db, backup, QStringLiteral("PatientImagePos"), jcbh);
        }
        transaction.commit();
        note.add(QStringLiteral("committed"));
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "range restore rolled back:" << e.message();
        undo();
        outcome.error = e.message();
        return outcome;
    }
    outcome.databaseWritten = true;
    reportProgress(progress, n, n, QStringLiteral("正在完成恢复，请稍候 ..."));
    stagedFiles.moveIn();
    outcome.failedFiles << stagedFiles.failed();
    return outcome;
}

namespace {

// The files a restore left under their temporary names in one folder: moved in when its database
// change was made, removed otherwise.
void settleStagedFiles(const QString &folder, bool moveIn)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QDir dir(folder);
    for (const QString &name : fileNamesIn(folder, QStringLiteral("*"))) {
        const QString path = dir.filePath(name);
        // Only complete copies are ever moved in: the database change that allows it is made
        // after the last copy.
        if (name.endsWith(RestoreSuffix) && !(moveIn && renamePath(path, path.chopped(RestoreSuffix.size()))))
            QFile::remove(path);
    }
}

// Half-written copies of a backup left in its set folder and the examination folders in it.
void sweepPartialCopies(const QString &setFolder)
{
    if (setFolder.isEmpty() || !QFileInfo(setFolder).isDir())
        return;
    const QDir set(setFolder);
    QStringList folders{setFolder};
    for (const QString &sub : set.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        folders << set.filePath(sub);
    for (const QString &folder : folders)
        for (const QString &name : fileNamesIn(folder, QStringLiteral("*") + PartSuffix))
            QFile::remove(QDir(folder).filePath(name));
}

// Whether the live database holds the registration a range restore brought back.
bool holdsRegistration(sql::Database &live, const QString &jcbh, const QString &sysDate)
{
    const QVariant found = sysDate.isEmpty()
                               ? live.scalar(QStringLiteral("select 1 from PatientInfo where jcbh = ?"), {jcbh})
                               : live.scalar(QStringLiteral("select 1 from PatientInfo where jcbh = ? and sysDate = ?"),
                                             {jcbh, sysDate});
    return found.isValid();
}

} // namespace

int ClearBackupLeftovers(const QString &notesFolder, sql::Database &live)
{
    if (notesFolder.isEmpty())
        return 0;
    const QDir folder(notesFolder);
    int followed = 0;
    for (const QString &name :
         folder.entryList({NotePrefix + QLatin1Char('*') + NoteSuffix}, QDir::Files | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        const QString kind = lines.value(0);
        const bool committed = lines.contains(QStringLiteral("committed"));
        QStringList files;
        QString set;
        QList<QStringList> dirs;
        for (const QString &line : lines.mid(1)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.value(0) == QLatin1String("file"))
                files << fields.value(1);
            else if (fields.value(0) == QLatin1String("set"))
                set = fields.value(1);
            else if (fields.value(0) == QLatin1String("dir"))
                dirs << fields.mid(1);
        }
        // Only the work's own temporary names are ever removed.
        bool restoredDatabaseInPlace = true;
        for (const QString &f : files) {
            QFile::remove(f + PartSuffix);
            if ((f.endsWith(PartSuffix) || f.endsWith(RestoreSuffix)) && QFile::exists(f)) {
                QFile::remove(f);
                restoredDatabaseInPlace = false;
            }
        }
        try {
            if (kind == QLatin1String("backup")) {
                sweepPartialCopies(set);
            } else if (kind == QLatin1String("whole")) {
                // The restored database was renamed into place last before the files: while its
                // copy still lay beside the live file, nothing had changed.
                for (const QStringList &d : dirs)
                    settleStagedFiles(d.value(0), restoredDatabaseInPlace);
            } else if (kind == QLatin1String("range")) {
                for (const QStringList &d : dirs) {
                    const bool cameBack = d.value(1) == QLatin1String("new")
                                          && holdsRegistration(live, d.value(2), d.value(3));
                    settleStagedFiles(d.value(0), committed || cameBack);
                }
            }
        } catch (const sql::SqlError &e) {
            qCWarning(lcBackup) << "leftovers of an earlier restore not looked at:" << e.message();
            continue;
        }
        qCWarning(lcBackup) << "cleared what an interrupted" << kind << "left behind";
        QFile::remove(path);
        ++followed;
    }
    return followed;
}

bool WeeklyBackupDue(const QDateTime &now, int weekday, const QTime &at)
{
    if (weekday < 1 || weekday > 7 || !at.isValid() || now.date().dayOfWeek() != weekday)
        return false;
    return now.time().hour() == at.hour() && now.time().minute() == at.minute();
}

QString DefaultBackupFileName(const QDateTime &now)
{
    return QStringLiteral("数据库备份_") + now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) +
           QStringLiteral(".dbbak");
}

QString SafetyCopyName(const QDateTime &now)
{
    return QStringLiteral("恢复前数据库_") + now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) +
           QStringLiteral(".dbbak");
}
