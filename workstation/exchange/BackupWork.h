#pragma once

// What the backup, the restores and the start's clean-up share: the temporary names and notes of
// the work, the listing and copying of examination folders, the staging of restored files and
// the lanes that copy side by side. Internal to the exchange area.

#include "workstation/exchange/DatabaseBackup.h"

#include "common/ExamPaths.h"
#include "platform/sql/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QTemporaryFile>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcBackup)

namespace backupwork {

inline const QString RowQuery = QStringLiteral(
    "select sID,jcbh,xm,picdir,VideoDir,aphoto,jcsj,sysdate from PatientInfo%1 order by jcbh");
inline const QString RangeCondition = QStringLiteral(" where jcsj >= ? and jcsj < ?");

// The temporary names of the work: a copy being written (".part~"), a file restored but not yet
// moved in (".restore~"), and the notes a running backup or restore keeps.
inline const QString PartSuffix = QStringLiteral(".part~");
inline const QString RestoreSuffix = QStringLiteral(".restore~");
inline const QString NotePrefix = QStringLiteral(".exchange-work-");
inline const QString NoteSuffix = QStringLiteral("~");

QVariantList rangeParams(const BackupDateRange &range);

QString progressText(const QString &verb, const QString &xm, const QString &jcbh, int position,
                     int count);

bool cancelled(const BackupCancel *cancel);

QString folderOf(const QString &root, const QString &name);

bool sameFolder(const QString &a, const QString &b);

bool renamePath(const QString &from, const QString &to);

// Whether a file name matches a copy mask, without regard to case: "*" and "*.*" take every file,
// "*.ext" those ending so; other masks as wildcards.
bool matchesMask(const QString &name, const QString &mask);

// The names of the files directly in a folder that match mask (hidden ones too, links to files
// followed, no folders, no temporary files of the atomic writer). Read with the system's own
// listing: a backup walks a folder per examination, most of them empty, and a listing that looks
// at every entry's details would take longer than the copies.
QStringList fileNamesIn(const QString &folder, const QString &mask, bool *isFolder = nullptr);

// Copies the bytes of source into a new file at temp (which must not exist), with mode.
bool copyBytes(const QByteArray &from, const QByteArray &temp, unsigned mode);

// Whether two files hold the same bytes (false when either is missing).
bool sameBytes(const QString &a, const QString &b);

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

    // The root as resolved; "" when there is none.
    const QString &resolvedRoot() const { return m_resolved; }

    // Where an examination folder of this name lies in the root, as stored in a row and as
    // resolved; "" when there is no root or the name is no safe folder name. A set made under
    // another program folder names folders outside today's roots: its files come back here.
    QString storedFolder(const QString &name) const
    {
        if (m_resolved.isEmpty() || !IsSafeExamNumber(name))
            return {};
        return (m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/')) + name;
    }
    QString resolvedFolder(const QString &name) const
    {
        return storedFolder(name).isEmpty() ? QString() : m_resolved + QLatin1Char('/') + name;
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

// Removes a database file the work made under a temporary name, with the journal SQLite keeps
// beside it: a journal left by a crash would otherwise be rolled back into the next file of that
// name, another backup's copy, and spoil it.
void removeWorkDatabase(const QString &path);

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
    // The note's file name; "" when no note is kept.
    QString name() const { return m_path.isEmpty() ? QString() : QFileInfo(m_path).fileName(); }
    // Leaves the note for the next start to follow.
    void keep() { m_path.clear(); }
    WorkNote(const WorkNote &) = delete;
    WorkNote &operator=(const WorkNote &) = delete;

private:
    QString m_path;
};

QString noteLine(const QStringList &fields);

// A range restore's rows and this mark, naming its note, are written in one transaction: the
// database alone tells a later start whether the change was made, whenever the process died.
// The table is the work's own; it is made on first use and holds a row only while a restore
// finishes.
inline const QString WorkMarkTable = QStringLiteral("ExchangeWorkMark");

void markWorkCommitted(sql::Database &db, const QString &note);

bool workMarkedCommitted(sql::Database &db, const QString &note);

void clearWorkMark(sql::Database &db, const QString &note);

// The files a restore brings back under temporary names beside their targets (the target's own
// name plus RestoreSuffix), to be moved in with the database change or removed.
class StagedFiles
{
public:

    // Copies the files of source (listed in names) matching mask into target. A file that this
    // restore has already brought into another folder (the whole restore puts an examination's
    // images into its video folder as well) gets a second name for that copy instead of a copy
    // of its own, where the folders allow it. A file staged twice for one target keeps the last.
    // A target that already holds the same bytes is left as it is: restoring over the state
    // backed up copies nothing.
    void stage(const QString &source, const QStringList &names, const QString &target,
               const QString &mask)
    {
        if (target.isEmpty())
            return;
        m_masks[target].append(mask);
        QSet<QString> &brought = m_brought[target];
        QStringList matching;
        for (const QString &name : names)
            if (matchesMask(name, mask))
                matching << name;
        if (matching.isEmpty() || sameFolder(source, target))
            return;
        const QDir from(source);
        const QDir to(target);
        for (const QString &name : std::as_const(matching)) {
            const QString dest = to.filePath(name);
            brought.insert(name);
            if (!m_targets.contains(dest) && sameBytes(from.filePath(name), dest))
                continue;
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

    // Moves the files into place, but for the targets to keep as they are; those that cannot
    // move (or are kept) are removed and named as failed.
    void moveIn(const QSet<QString> &keep = {})
    {
        for (const StagedFile &f : std::as_const(m_files)) {
            if (keep.contains(f.target) || !renamePath(f.temp, f.target)) {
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
    // The targets that a staged file will replace or create.
    const QSet<QString> &targets() const { return m_targets; }
    // For each target folder, the names the restore brings into it (staged, or there already
    // with the same bytes), and the masks it brought them by: what the folder is to hold.
    const QHash<QString, QSet<QString>> &brought() const { return m_brought; }
    const QHash<QString, QStringList> &masks() const { return m_masks; }

private:
    QList<StagedFile> m_files;
    QSet<QString> m_targets;
    QHash<QString, QSet<QString>> m_brought;
    QHash<QString, QStringList> m_masks;
    QHash<QString, QString> m_copyOf; // a source file -> its first staged copy
    QStringList m_failed;
};

// Removes the folders that the work made, deepest first, as far as they are empty.
void removeMadeFolders(const QStringList &made);

// Makes a folder with its missing parents and notes, outermost first, each one it made.
bool makeFolderNoting(const QString &folder, QStringList &made);

// The examinations of a backup or restore are worked on by a few threads at once: most of the
// time goes to making folders and copying files, which the system does faster side by side. The
// examinations of one key (their folder name) go to one lane, in their order, so that two threads
// never write into one folder; a lane that is free takes the next key's examinations, so that a
// lane held up by a few large folders leaves the rest to the
// others. The examinations may be added while the lanes already work (a backup copies the first
// folders while it still lists the rest). Each lane keeps its own record of what it did (T),
// merged by the caller. Progress counts the examinations begun, in the order they begin (the
// count and its note are taken together, so the numbers shown never run backwards); a cancel or
// stop() ends every lane before its next examination.
template<typename T>
class Lanes
{
public:
    Lanes(int count, const BackupProgress &progress, const BackupCancel *cancel)
        : m_progress(progress), m_cancel(cancel), m_records(qMax(1, count))
    {
    }
    ~Lanes() { finish(); }

    // Starts the lanes: work(index, record) runs for every examination added, text(index,
    // position) is what the progress shows for it, position counting from 1 the examinations
    // begun out of total.
    void start(int total, const std::function<QString(int, int)> &text,
               const std::function<void(int, T &)> &work)
    {
        m_total = total;
        m_text = text;
        m_work = work;
        for (int which = 0; which < int(m_records.size()); ++which)
            m_threads.emplace_back([this, which] { lane(m_records[which]); });
    }

    // Adds the next examination (its index counts from 0 in the order added) under its key. Called
    // from one thread; the lanes see the examinations a few hundred at a time (a lane woken for
    // each would cost the listing more than the lanes gain).
    void add(const QString &key)
    {
        m_pending.push_back(key);
        if (m_pending.size() >= AddedAtOnce)
            hand();
    }

    // No more examinations; returns when every lane has ended.
    void finish()
    {
        hand();
        {
            std::lock_guard lock(m_queueLock);
            m_noMore = true;
        }
        m_ready.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }

    // start, add every key, finish.
    void run(const QStringList &keys, const std::function<QString(int, int)> &text,
             const std::function<void(int, T &)> &work)
    {
        start(int(keys.size()), text, work);
        for (const QString &key : keys)
            add(key);
        finish();
    }

    // Ends every lane before its next examination; callable from any thread.
    void stop()
    {
        {
            std::lock_guard lock(m_queueLock);
            m_stopped = true;
        }
        m_ready.notify_all();
    }
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed) || cancelled(m_cancel); }

    QList<T> &records() { return m_records; }

private:
    static constexpr size_t AddedAtOnce = 256;

    // Hands the examinations added since to the lanes.
    void hand()
    {
        if (m_pending.empty())
            return;
        {
            std::lock_guard lock(m_queueLock);
            for (QString &key : m_pending) {
                const int i = int(m_keys.size());
                const auto open = m_openChainEnd.find(key);
                if (open != m_openChainEnd.end()) {
                    // A lane holds this key's examinations: it takes this one after them.
                    m_nextOfKey[size_t(*open)] = i;
                    *open = i;
                } else {
                    m_openChainEnd.insert(key, i);
                    m_heads.push_back(i);
                }
                m_keys.push_back(std::move(key));
                m_nextOfKey.push_back(-1);
            }
        }
        m_pending.clear();
        m_ready.notify_all();
    }

    void lane(T &record)
    {
        for (;;) {
            int i = -1;
            {
                std::unique_lock lock(m_queueLock);
                m_ready.wait(lock, [this] { return !m_heads.empty() || m_noMore || m_stopped; });
                if (m_heads.empty() || m_stopped)
                    return;
                i = m_heads.front();
                m_heads.pop_front();
            }
            // This key's examinations, in their order, as far as they are added.
            while (i >= 0) {
                if (stopped())
                    return;
                {
                    QMutexLocker lock(&m_progressLock);
                    const int position = ++m_begun;
                    if (m_progress)
                        m_progress(position, m_total, m_text(i, position));
                }
                m_work(i, record);
                std::lock_guard lock(m_queueLock);
                const int next = m_nextOfKey[size_t(i)];
                if (next < 0)
                    m_openChainEnd.remove(m_keys[size_t(i)]);
                i = next;
            }
        }
    }

    BackupProgress m_progress;
    const BackupCancel *m_cancel;
    QMutex m_progressLock;
    int m_begun = 0; // under m_progressLock
    QList<T> m_records;
    std::atomic_bool m_stopped{false};
    int m_total = 0;
    std::function<QString(int, int)> m_text;
    std::function<void(int, T &)> m_work;
    std::vector<std::thread> m_threads;
    // Under m_queueLock: the keys added, for each examination the next of its key (-1: none yet),
    // the last examination of each key a lane holds or will take, and the keys' first
    // examinations no lane has taken yet.
    std::mutex m_queueLock;
    std::condition_variable m_ready;
    std::vector<QString> m_keys;
    std::vector<int> m_nextOfKey;
    QHash<QString, int> m_openChainEnd;
    std::deque<int> m_heads;
    bool m_noMore = false;
    std::vector<QString> m_pending; // added, not yet handed to the lanes; the adding thread's own
};

// A backup is read without ever being written; a connection that exports from it needs write
// access, as attached copies take the connection's mode.
void openBackup(sql::Database &db, const QString &path,
                sql::Database::Mode mode = sql::Database::Mode::ReadOnly);

// Moves a file into the kept folder: by a rename where it can, by a copy and a removal across
// disks. The copy is whole before the original goes.
bool keepAside(const QString &origin, const QString &kept);

void reportProgress(const BackupProgress &progress, int position, int count, const QString &text);

// A restore source is proved whole, every page and index, before anything is written: a backup
// on a failing stick or disc opens and lists its rows, and only the full check finds the page
// that would make the restored database fail the next start. False (outcome filled) when refused;
// false as well, with nothing refused, when *stop (if given) turned true before the check ended.
bool provedRestoreSource(const QString &backupFile, BackupOutcome &outcome,
                         const std::atomic_bool *stop = nullptr);

} // namespace backupwork
