#include "workstation/exchange/DatabaseBackup.h"

#include "common/DatabaseFileCheck.h"
#include "common/DbConstants.h"
#include "platform/sql/SqlError.h"
#include "workstation/exchange/BackupWork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace backupwork;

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
    list(QStringLiteral("以下 %1 位患者的图像和视频文件夹不在备份中，未恢复，现有的图像和视频文件保持原样："),
         outcome.notInSet);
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
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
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

int BackupCopyThreads()
{
    constexpr int MostThreads = 4;
    return qBound(1, QThread::idealThreadCount(), MostThreads);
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
    // What the work needs of each examination.
    struct Row
    {
        QString jcbh, xm, picdir, videoDir, folderName;
    };
    std::vector<Row> rows;
    // A connection of its own, so that the work can run on a worker while the window's
    // connection stays where it is. One read transaction: the rows listed are those of the
    // snapshot, whatever is saved meanwhile.
    sql::Database source;
    int count = 0;
    try {
        QFile::remove(temp);
        source.open(live.path(), DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        source.execScript(QStringLiteral("BEGIN"));
        count = source.scalar(QStringLiteral("select count(*) from PatientInfo") + (range ? RangeCondition : QString()),
                              range ? rangeParams(*range) : QVariantList())
                    .toInt();
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "backup failed:" << e.message();
        outcome.error = e.message();
        return outcome;
    }
    // Made whole before the lanes start: they read the rows listed so far while more are added.
    rows.resize(size_t(count));
    // What each lane made and could not copy.
    struct Done
    {
        QStringList made, failed;
    };
    Lanes<Done> lanes(BackupCopyThreads(), progress, cancel);
    lanes.start(
        count,
        [&](int i, int position) {
            return progressText(QStringLiteral("正在备份患者 "), rows[size_t(i)].xm, rows[size_t(i)].jcbh, position,
                                count);
        },
        [&](int i, Done &done) {
            const Row &row = rows[size_t(i)];
            const QString &l = row.folderName;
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
            CopyFolderFiles(row.picdir, examFolder, QStringLiteral("*.*"), &done.failed);
            CopyFolderFiles(row.videoDir, examFolder, QStringLiteral("*.*"), &done.failed);
        });
    // The lanes copy the first examinations' files while the rest are listed. Then the snapshot
    // is taken, while they go on: the file's bytes, copied while the read transaction keeps every
    // writer off, the committed state the rows were listed from, at the speed of a plain copy
    // (SQLite's page-by-page backup decrypts and encrypts every page, some nine times slower).
    // The read transaction ends as soon as the snapshot is whole.
    QString snapshotError;
    int n = 0;
    try {
        sql::Statement list = source.prepare(RowQuery.arg(range ? RangeCondition : QString()));
        if (range)
            list.bindAll(rangeParams(*range));
        while (!lanes.stopped() && list.step()) {
            if (n == count)
                throw sql::SqlError(QStringLiteral("the examinations changed while they were listed"));
            const QString picdir = list.value(3).toString();
            rows[size_t(n)] = {list.value(1).toString(), list.value(2).toString(), picdir,
                               list.value(4).toString(), LastPathComponent(picdir)};
            lanes.add(rows[size_t(n)].folderName);
            ++n;
        }
        list = sql::Statement();
        outcome.examinations = n;
        qCInfo(lcBackup) << "backup:" << n << "examinations listed in" << clock.elapsed() << "ms";
        if (!lanes.stopped()) {
            source.copyFileTo(temp);
            const qint64 pages = source.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
            const qint64 freePages = source.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong();
            source.execScript(QStringLiteral("COMMIT"));
            // The copy keeps the free pages. The live file is compacted at every exit, so
            // they are few; where they are many, the copy is compacted.
            if (freePages * 10 > pages) {
                sql::Database copy;
                copy.open(temp, DBPasswordBytes());
                copy.vacuum();
            }
            qCInfo(lcBackup) << "backup: database copied in" << clock.elapsed() << "ms";
        }
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "backup failed:" << e.message();
        snapshotError = e.message();
        lanes.stop();
    }
    source.close();
    lanes.finish();
    QStringList made;
    for (const Done &done : std::as_const(lanes.records())) {
        made << done.made;
        outcome.failedFiles << done.failed;
    }
    // A cancel that came while the last examinations were copied still counts: nothing is in
    // place yet.
    outcome.cancelled = snapshotError.isEmpty() && cancelled(cancel);
    if (outcome.cancelled || !snapshotError.isEmpty()) {
        // Nothing of this run is left: no file that names an incomplete set, no new folders.
        QFile::remove(temp);
        for (const QString &folder : std::as_const(made))
            QDir(folder).removeRecursively();
        outcome.failedFiles.clear();
        outcome.error = snapshotError;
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

bool IsUsableBackupFile(const QString &path, QString *why, bool *unreadable, bool checkPages,
                        const std::atomic_bool *stop)
{
    const DatabaseFitness fitness = DatabaseFileFitness(
        path, DatabaseUse::Workstation, checkPages, sql::Database::Mode::ReadOnly, IntegrityDepth::Full, stop);
    if (why)
        *why = fitness.reason;
    if (unreadable)
        *unreadable = fitness.verdict == DatabaseFitness::Unreadable;
    return fitness.usable();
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
