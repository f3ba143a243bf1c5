#include "workstation/exchange/WholeRestore.h"

#include "common/DbConstants.h"
#include "common/ExamSerials.h"
#include "common/imaging/PositionMarks.h"
#include "platform/sql/SqlError.h"
#include "platform/system/Files.h"
#include "workstation/exchange/BackupWork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

using namespace backupwork;

namespace {

QString safetyCopyPattern()
{
    return SafetyCopyName(QDateTime(QDate(2000, 1, 1), QTime(0, 0)))
        .replace(QStringLiteral("2000-01-01 00.00.00"), QStringLiteral("*"));
}

// A file a whole restore replaces or removes, and where it is kept.
struct KeptFile
{
    QString origin, kept;
    bool replaced = false; // a restored file takes its place; otherwise it is removed
};

// The names in an examination folder that are the work's own or a writer's temporary files:
// never restored, never kept aside.
bool isTemporaryName(const QString &name)
{
    return name.endsWith(RestoreSuffix) || name.endsWith(PartSuffix) || sys::IsAtomicWriteTemp(name);
}

// Which files of the folders a whole restore writes must go: those a restored file replaces,
// and those the restore's masks cover that the backup does not hold. Only the folders that were
// there before the restore are looked into (one it made holds nothing but its staged files); on
// a clinic's restore over its own folders, a hundred thousand or more, a few threads list them
// side by side. The files kept go under the kept folder by the root they lie in and their path
// inside it.
template<typename Records>
QList<KeptFile> filesToKeepAside(const Records &records, const RootFolders &picRoot,
                                 const RootFolders &videoRoot, const QString &keptFolder)
{
    QStringList folders;
    for (const auto &record : records)
        folders << record.existing;
    folders.sort();
    folders.removeDuplicates();
    const auto keptUnder = [&](const QString &folder) {
        for (const auto &[root, label] : {std::pair(picRoot.resolvedRoot(), QStringLiteral("图像文件/")),
                                          std::pair(videoRoot.resolvedRoot(), QStringLiteral("视频文件/"))}) {
            if (!root.isEmpty() && folder.startsWith(root + QLatin1Char('/')))
                return QDir(keptFolder).filePath(label + folder.mid(root.size() + 1));
        }
        return QDir(keptFolder).filePath(QFileInfo(folder).fileName());
    };
    const auto keptIn = [&](const QString &folder, QList<KeptFile> &kept) {
        // What the restore brings into the folder, and by which masks: the lanes' records,
        // one folder at a time (a folder may be written by more than one lane).
        QSet<QString> names;
        QStringList masks;
        for (const auto &record : records) {
            names.unite(record.staged.brought().value(folder));
            masks << record.staged.masks().value(folder);
        }
        if (masks.isEmpty())
            return; // nothing restored into it: the set holds no folder for it
        const QString under = keptUnder(folder);
        for (const QString &name : fileNamesIn(folder, QStringLiteral("*"))) {
            if (isTemporaryName(name))
                continue;
            const QString path = QDir(folder).filePath(name);
            const bool isReplaced = std::any_of(records.cbegin(), records.cend(), [&](const auto &record) {
                return record.staged.targets().contains(path);
            });
            const bool covered = std::any_of(masks.cbegin(), masks.cend(),
                                             [&](const QString &m) { return matchesMask(name, m); });
            if (isReplaced || (covered && !names.contains(name)))
                kept.append({path, QDir(under).filePath(name), isReplaced});
        }
    };
    // Each thread takes one stretch of the sorted folders; the stretches join in order.
    const int threads = int(qBound(qsizetype(1), folders.size() / 1000, qsizetype(BackupCopyThreads())));
    std::vector<QList<KeptFile>> parts(static_cast<size_t>(threads));
    const qsizetype stretch = (folders.size() + threads - 1) / threads;
    const auto list = [&](int part) {
        const qsizetype end = qMin(folders.size(), (part + 1) * stretch);
        for (qsizetype i = part * stretch; i < end; ++i)
            keptIn(folders.at(i), parts[size_t(part)]);
    };
    std::vector<std::thread> workers;
    for (int part = 1; part < threads; ++part)
        workers.emplace_back(list, part);
    list(0);
    for (std::thread &w : workers)
        w.join();
    QList<KeptFile> kept;
    for (const QList<KeptFile> &part : parts)
        kept.append(part);
    return kept;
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

} // namespace

QStringList SafetyCopiesNewestFirst(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // The names carry the time they were made, so name order is age order.
    QStringList copies;
    for (const QString &name : QDir(folder).entryList({safetyCopyPattern()}, QDir::Files, QDir::Name | QDir::Reversed))
        copies << QDir(folder).filePath(name);
    return copies;
}

void PruneSafetyCopies(const QString &folder, int keep, const QString &spared)
{
    QStringList copies = SafetyCopiesNewestFirst(folder);
    if (!spared.isEmpty())
        copies.removeIf([&](const QString &copy) { return QFileInfo(copy) == QFileInfo(spared); });
    while (copies.size() > keep) {
        const QString oldest = copies.takeLast();
        QFile::remove(oldest);
        QDir(KeptFilesFolder(oldest)).removeRecursively();
    }
}

QString KeptFilesFolder(const QString &safetyCopy)
{
    const QFileInfo info(safetyCopy);
    return info.dir().filePath(info.completeBaseName());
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
    const QString livePath = live.path();
    const QString staged = livePath + RestoreSuffix;
    // Noted before anything is written, for a start after a crash to clear it; the folders the
    // restore writes are added once they are known.
    WorkNote note(places.notesFolder, {QStringLiteral("whole"), noteLine({QStringLiteral("file"), staged})});
    // What each lane made, staged and could not copy.
    struct Done
    {
        QStringList made, failed;
        QStringList existing; // the target folders that were there before the restore
        StagedFiles staged;
        QList<int> notInSet; // rows whose folder the set does not hold
    };
    Lanes<Done> lanes(BackupCopyThreads(), progress, cancel);

    // The backup is proved whole, every page and index, while its rows are listed and its files
    // staged: nothing staged takes the place of anything live before the proof, and a refused
    // backup leaves nothing behind (as a cancel does). The check reads and decrypts the file on a
    // thread of its own, and the backup is copied beside the live file on another (as it is: its
    // bytes are what the check reads, and they are proved the same below); the staging waits for
    // the disk. Side by side the restore takes little longer than the longest of them.
    BackupOutcome proof;
    bool proved = false;
    // A restore that is cancelled does not wait for the rest of the check.
    std::atomic_bool stopCheck{false}, proofDone{false};
    QString copyError;
    std::vector<std::thread> helpers;
    helpers.emplace_back([&] {
        proved = provedRestoreSource(backupFile, proof, &stopCheck);
        if (!proved)
            lanes.stop();
        proofDone = true;
    });
    helpers.emplace_back([&] {
        removeWorkDatabase(staged);
        if (!CopyOneFile(backupFile, staged))
            copyError = QStringLiteral("cannot copy %1 to %2").arg(backupFile, staged);
    });
    const auto joinHelpers = [&helpers] {
        for (std::thread &t : helpers)
            if (t.joinable())
                t.join();
    };
    struct JoinAtEnd
    {
        const std::function<void()> join;
        ~JoinAtEnd() { join(); }
    } joinAtEnd{joinHelpers};
    auto undo = [&] {
        joinHelpers();
        for (Done &done : lanes.records()) {
            done.staged.remove();
            removeMadeFolders(done.made);
        }
        removeWorkDatabase(staged);
    };

    sql::ResultSet rows;
    bool lacksMarks = false;
    try {
        sql::Database backup;
        openBackup(backup, backupFile);
        rows = backup.select(RowQuery.arg(QString()));
        lacksMarks = !backup.tableExists(QStringLiteral("PatientImagePos"));
    } catch (const sql::SqlError &e) {
        // A file that cannot even be listed is refused as its check refuses it.
        undo();
        if (proof.sourceRefused)
            return proof;
        outcome.error = e.message();
        return outcome;
    }
    const int n = rows.size();
    outcome.examinations = n;
    qCInfo(lcBackup) << "whole restore:" << n << "examinations listed in" << clock.restart() << "ms";

    // Where each examination's files go, decided before anything is written.
    struct Target
    {
        int row;
        QString l, v, picdir, videoDir;
        bool picOk = false, videoOk = false;
        // The folders as the restored row is to name them, where they move into today's roots.
        QString movedPicdir, movedVideoDir;
    };
    const RootFolders picRoot(places.picRoot), videoRoot(places.videoRoot);
    QList<Target> targets;
    targets.reserve(n);
    bool outsideRoots = false;
    for (int i = 0; i < n; ++i) {
        Target t;
        t.row = i;
        t.l = LastPathComponent(rows.rows.at(i).at(3).toString());
        t.v = LastPathComponent(rows.rows.at(i).at(4).toString());
        if (!t.v.isEmpty())
            t.videoDir = videoRoot.resolve(rows.rows.at(i).at(4).toString());
        if (!t.l.isEmpty() && IsSafeExamNumber(t.l))
            t.picdir = picRoot.resolve(rows.rows.at(i).at(3).toString());
        outsideRoots = outsideRoots || (!t.v.isEmpty() && t.videoDir.isEmpty())
                       || (!t.l.isEmpty() && IsSafeExamNumber(t.l) && t.picdir.isEmpty());
        targets << t;
    }
    // Which examination each folder the restore writes belongs to: a folder that moves into
    // today's root must not be one that another examination of the backup names. Only needed
    // where some folder lies outside today's roots.
    QHash<QString, int> owner;
    if (outsideRoots) {
        for (const Target &t : std::as_const(targets))
            for (const QString &folder : {t.picdir, t.videoDir})
                if (!folder.isEmpty() && !owner.contains(folder))
                    owner.insert(folder, t.row);
    }
    // A backup made under another program folder (another computer, or before the folder moved)
    // names folders outside today's roots: they come back into today's roots under their own
    // names, and the restored rows name them there.
    const auto moveIntoRoot = [&](const RootFolders &root, const QString &name, int row, QString &folder,
                                  QString &stored) {
        const QString candidate = root.resolvedFolder(name);
        if (candidate.isEmpty() || owner.value(candidate, row) != row)
            return;
        owner.insert(candidate, row);
        folder = candidate;
        stored = root.storedFolder(name);
    };
    QStringList noteLines;
    for (Target &t : targets) {
        const QString picdir = rows.rows.at(t.row).at(3).toString();
        const QString videoDir = rows.rows.at(t.row).at(4).toString();
        if (!t.v.isEmpty()) {
            if (t.videoDir.isEmpty())
                moveIntoRoot(videoRoot, t.v, t.row, t.videoDir, t.movedVideoDir);
            t.videoOk = !t.videoDir.isEmpty();
            if (!t.videoOk)
                outcome.outsideRoot << videoDir;
        }
        if (!t.l.isEmpty() && IsSafeExamNumber(t.l)) {
            if (t.picdir.isEmpty())
                moveIntoRoot(picRoot, t.l, t.row, t.picdir, t.movedPicdir);
            t.picOk = !t.picdir.isEmpty();
            if (!t.picOk)
                outcome.outsideRoot << picdir;
        }
        if (!t.movedPicdir.isEmpty() || !t.movedVideoDir.isEmpty())
            ++outcome.movedIntoRoots;
        if (t.picOk)
            noteLines << noteLine({QStringLiteral("dir"), t.picdir});
        if (t.videoOk)
            noteLines << noteLine({QStringLiteral("dir"), t.videoDir});
    }
    if (!noteLines.isEmpty())
        note.add(noteLines.join(QLatin1Char('\n')));
    qCInfo(lcBackup) << "whole restore: folders planned and noted in" << clock.restart() << "ms";

    // No file is staged before the copy lies whole beside the live file: until the swap, a
    // start after a crash takes that copy as the sign that nothing has changed yet.
    reportProgress(progress, 0, n, QStringLiteral("正在复制备份的系统数据库，请稍候 ..."));
    helpers.back().join();
    if (!copyError.isEmpty()) {
        stopCheck = true;
        qCWarning(lcBackup) << "whole restore failed:" << copyError;
        undo();
        outcome.error = copyError;
        return outcome;
    }
    const QString setFolder = QFileInfo(backupFile).absolutePath();
    QStringList keys;
    keys.reserve(n);
    for (const Target &t : std::as_const(targets))
        keys << (t.picOk ? t.l : t.v);
    // Makes an examination's folder, noting whether it was there before.
    const auto makeTarget = [](const QString &folder, Done &done) {
        const qsizetype made = done.made.size();
        if (!makeFolderNoting(folder, done.made)) {
            done.failed << folder;
            return false;
        }
        if (done.made.size() == made)
            done.existing << folder;
        return true;
    };
    lanes.run(
        keys,
        [&](int i, int position) {
            return progressText(QStringLiteral("正在恢复患者 "), rows.rows.at(i).at(2).toString(),
                                rows.rows.at(i).at(1).toString(), position, n);
        },
        [&](int i, Done &done) {
            const Target &t = targets.at(i);
            if (t.videoOk && !makeTarget(t.videoDir, done))
                return;
            // Only a folder the set holds makes the examination's folders equal to it: a set
            // carries no folder for an examination outside its date range, and none at all when
            // its database file travelled alone. Such an examination's files stay as they are.
            QStringList fromNames;
            bool held = false;
            if (t.picOk) {
                if (!makeTarget(t.picdir, done))
                    return;
                const QString from = folderOf(setFolder, t.l);
                fromNames = fileNamesIn(from, QStringLiteral("*"), &held);
                if (held) {
                    done.staged.stage(from, fromNames, t.picdir, QStringLiteral("*.jpg"));
                    // The whole video folder comes just below; its videos need not be copied twice.
                    if (t.videoOk && !(IsSafeExamNumber(t.v) && t.v == t.l))
                        done.staged.stage(from, fromNames, t.videoDir, QStringLiteral("*.avi"));
                } else {
                    done.notInSet << i;
                }
            }
            if (t.videoOk && IsSafeExamNumber(t.v)) {
                const QString from = folderOf(setFolder, t.v);
                bool videoHeld = held;
                const QStringList names = t.picOk && t.v == t.l
                                              ? fromNames
                                              : fileNamesIn(from, QStringLiteral("*"), &videoHeld);
                if (videoHeld)
                    done.staged.stage(from, names, t.videoDir, QStringLiteral("*"));
                else if (!t.picOk)
                    done.notInSet << i;
            }
        });
    qCInfo(lcBackup) << "whole restore: files staged in" << clock.restart() << "ms";
    if (cancelled(cancel))
        stopCheck = true;
    else if (!proofDone)
        reportProgress(progress, n, n, QStringLiteral("正在检查备份文件，请稍候 ..."));
    joinHelpers();
    qCInfo(lcBackup) << "whole restore: waited for the backup's check" << clock.restart() << "ms";
    if (proof.sourceRefused) {
        undo();
        return proof;
    }
    // A cancel that came while the last examinations were copied still counts: nothing is in
    // place yet.
    if (cancelled(cancel)) {
        undo();
        outcome.cancelled = true;
        outcome.outsideRoot.clear();
        outcome.movedIntoRoots = 0;
        return outcome;
    }
    // Nothing takes the live file's place without the check passed.
    if (!proved) {
        undo();
        outcome.error = proof.error;
        return outcome;
    }
    qsizetype stagedCount = 0;
    QList<int> notInSet;
    for (const Done &done : std::as_const(lanes.records())) {
        stagedCount += done.staged.size();
        notInSet << done.notInSet;
    }
    std::sort(notInSet.begin(), notInSet.end());
    for (int row : std::as_const(notInSet))
        outcome.notInSet << rows.rows.at(row).at(1).toString() + QLatin1Char(' ') + rows.rows.at(row).at(2).toString();
    qCInfo(lcBackup) << "whole restore:" << stagedCount << "files copied in" << clock.restart() << "ms";

    // A restored examination's folders are to hold exactly what the backup holds for it: a file
    // of another patient who got the same number since (or of the same patient, changed) is
    // replaced or removed. Whatever goes is kept with the safety copy, so the restore can be
    // undone; the plan is noted before the swap, for a start after a crash to finish it.
    const QString keptFolder = KeptFilesFolder(safetyCopy);
    const QList<KeptFile> kept = filesToKeepAside(lanes.records(), picRoot, videoRoot, keptFolder);
    qCInfo(lcBackup) << "whole restore:" << kept.size() << "files to keep aside found in" << clock.restart() << "ms";
    if (!kept.isEmpty()) {
        QStringList lines;
        for (const KeptFile &k : kept)
            lines << noteLine({QStringLiteral("aside"), k.origin, k.kept,
                               k.replaced ? QStringLiteral("replace") : QStringLiteral("drop")});
        note.add(lines.join(QLatin1Char('\n')));
    }

    // The copy beside the live file is proved as it will be used: byte for byte the backup that
    // passed its check, so a copy that a failing disk spoiled on its way (or anything that wrote
    // to it since) never takes the live file's place. Comparing the bytes proves as much as a
    // second check of every page, in a fraction of its time.
    reportProgress(progress, n, n, QStringLiteral("正在检查复制的系统数据库，请稍候 ..."));
    QString proofError;
    if (!sameBytes(backupFile, staged)) {
        proofError = QStringLiteral("复制到系统文件夹的数据库与备份文件不一致，磁盘可能有故障");
    } else if (lacksMarks) {
        // Made as the programs make it for older databases, before anybody works on it.
        try {
            sql::Database copy;
            copy.open(staged, DBPasswordBytes());
            EnsurePositionMarkTable(copy);
        } catch (const sql::SqlError &e) {
            proofError = e.message();
        }
    }
    qCInfo(lcBackup) << "whole restore: copy compared in" << clock.restart() << "ms";
    if (!proofError.isEmpty()) {
        qCWarning(lcBackup) << "whole restore: the copied database failed its proof:" << proofError;
        undo();
        outcome.error = proofError;
        return outcome;
    }

    // The swap: the live file is kept as the safety copy and the restored one takes its place.
    if (closeLive)
        closeLive();
    bool swapped = false;
    // The numbers the replaced database handed out stay used in the restored one, down to those
    // of its last moment: a backup is older, and what was exported or printed since carries them.
    QString carryError;
    try {
        sql::Database replaced, restored;
        replaced.open(livePath, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        restored.open(staged, DBPasswordBytes());
        CarryIssuedExamSerials(replaced, restored);
        // The rows of examinations whose folders moved into today's roots name them there.
        if (outcome.movedIntoRoots > 0) {
            sql::Transaction transaction(restored);
            sql::Statement rename = restored.prepare(QStringLiteral(
                "update PatientInfo set picdir = coalesce(?, picdir), VideoDir = coalesce(?, VideoDir) "
                "where sID = ?"));
            const auto orKept = [](const QString &moved) { return moved.isEmpty() ? QVariant() : QVariant(moved); };
            for (const Target &t : std::as_const(targets)) {
                if (t.movedPicdir.isEmpty() && t.movedVideoDir.isEmpty())
                    continue;
                rename.reset();
                rename.bindAll({orKept(t.movedPicdir), orKept(t.movedVideoDir), rows.rows.at(t.row).at(0)});
                rename.exec();
            }
            transaction.commit();
        }
    } catch (const sql::SqlError &e) {
        carryError = e.message();
    }
    if (!carryError.isEmpty())
        outcome.error = carryError;
    else if (!keepAsSafetyCopy(livePath, safetyCopy))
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
    qCInfo(lcBackup) << "whole restore: swapped in" << clock.restart() << "ms";
    reportProgress(progress, n, n, QStringLiteral("正在完成恢复，请稍候 ..."));
    // Every file that goes is kept before any restored file moves in; one that cannot be kept
    // stays in place and its restored copy is named as failed.
    QSet<QString> notReplaced;
    for (const KeptFile &k : kept) {
        if (keepAside(k.origin, k.kept)) {
            ++outcome.keptAsideCount;
        } else {
            outcome.failedFiles << k.origin;
            notReplaced.insert(k.origin);
        }
    }
    if (outcome.keptAsideCount > 0)
        outcome.keptAside = keptFolder;
    for (Done &done : lanes.records()) {
        done.staged.moveIn(notReplaced);
        outcome.failedFiles << done.failed << done.staged.failed();
    }
    // A safety copy restored from is what the user went back to: it stays, with the files kept
    // beside it.
    qCInfo(lcBackup) << "whole restore: files moved in in" << clock.restart() << "ms";
    PruneSafetyCopies(QFileInfo(safetyCopy).absolutePath(), KeptSafetyCopies, backupFile);
    qCInfo(lcBackup) << "whole restore: older safety copies pruned in" << clock.elapsed() << "ms";
    return outcome;
}
