#include "workstation/exchange/DatabaseBackup.h"

#include "common/DbConstants.h"
#include "common/ExamPaths.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcBackup, "tarnix.backup", QtWarningMsg)

namespace {

const QString RowQuery = QStringLiteral(
    "select sID,jcbh,xm,picdir,VideoDir,aphoto,jcsj,sysdate from PatientInfo%1 order by jcbh");
const QString RangeCondition = QStringLiteral(" where jcsj >= ? and jcsj < ?");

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

// Writes a database file through a temporary name beside it and renames it into place.
void writeDatabaseCopy(sql::Database &source, const QString &target)
{
    const QString temp = target + QStringLiteral(".part~");
    QFile::remove(temp);
    source.exportCopy(temp, DBPasswordBytes());
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        throw sql::SqlError(QStringLiteral("cannot rename %1 to %2").arg(temp, target), 14);
    }
}

QString folderOf(const QString &root, const QString &name)
{
    return QDir(root).filePath(name);
}

// The files of one examination back from the set: its images into the image folder, its videos
// into the video folder. Folders outside their roots are left alone and listed.
void restoreExamFiles(const QString &setFolder, const QString &picdir, const QString &videoDir,
                      bool copyWholeVideoFolder, const BackupPlaces &places, BackupOutcome &outcome)
{
    const QString l = LastPathComponent(picdir);
    const QString v = LastPathComponent(videoDir);
    const bool videoOk = !v.isEmpty() && MakeFolderUnderRoot(videoDir, places.videoRoot);
    if (!v.isEmpty() && !videoOk)
        outcome.outsideRoot << videoDir;
    if (!l.isEmpty() && IsSafeExamNumber(l)) {
        if (MakeFolderUnderRoot(picdir, places.picRoot)) {
            CopyFolderFiles(folderOf(setFolder, l), picdir, QStringLiteral("*.jpg"),
                            &outcome.failedFiles);
            if (videoOk)
                CopyFolderFiles(folderOf(setFolder, l), videoDir, QStringLiteral("*.avi"),
                                &outcome.failedFiles);
        } else {
            outcome.outsideRoot << picdir;
        }
    }
    if (copyWholeVideoFolder && videoOk && IsSafeExamNumber(v))
        CopyFolderFiles(folderOf(setFolder, v), videoDir, QStringLiteral("*"), &outcome.failedFiles);
}

bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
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
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    const QByteArray temp = to + ".part~";
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    ::unlink(temp.constData());
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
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
    if (ok && ::rename(temp.constData(), to.constData()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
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
    if (!QDir(sourceDir).exists() || sameFolder(sourceDir, targetDir))
        return false;
    const QDir target(targetDir);
    for (const QFileInfo &file : FolderFilesMatching(sourceDir, mask)) {
        if (!CopyOneFile(file.filePath(), target.filePath(file.fileName()), mode) && failed)
            failed->append(file.filePath());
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
                             const BackupPlaces &places, const BackupProgress &progress)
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
    sql::ResultSet rows;
    try {
        writeDatabaseCopy(live, backupFile);
        outcome.databaseWritten = true;
        // The rows come from the copy just made, so the files match the database in the set.
        sql::Database copy;
        openBackup(copy, backupFile);
        rows = range ? copy.select(RowQuery.arg(RangeCondition), rangeParams(*range))
                     : copy.select(RowQuery.arg(QString()));
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "backup failed:" << e.message();
        outcome.error = e.message();
        return outcome;
    }
    const int n = rows.size();
    outcome.examinations = n;
    for (int i = 0; i < n; ++i) {
        const QString jcbh = rows.value(i, QStringLiteral("jcbh")).toString();
        if (progress)
            progress(i + 1, n,
                     progressText(QStringLiteral("正在备份患者 "),
                                  rows.value(i, QStringLiteral("xm")).toString(), jcbh, i + 1, n));
        const QString picdir = rows.value(i, QStringLiteral("picdir")).toString();
        const QString l = LastPathComponent(picdir);
        // The folder name comes from a stored path: it must stay one folder inside the set.
        if (l.isEmpty() || !IsSafeExamNumber(l))
            continue;
        const QString examFolder = folderOf(backupFolder, l);
        if (!QDir(backupFolder).mkdir(l) && !QFileInfo(examFolder).isDir()) {
            outcome.failedFiles << examFolder;
            continue;
        }
        CopyFolderFiles(picdir, examFolder, QStringLiteral("*.*"), &outcome.failedFiles);
        CopyFolderFiles(rows.value(i, QStringLiteral("VideoDir")).toString(), examFolder,
                        QStringLiteral("*.*"), &outcome.failedFiles);
    }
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
        // Whether the row is a booking, and its booking, travel with the examination.
        QStringLiteral("ZT1"),      QStringLiteral("YYRQ"),      QStringLiteral("YYSJ"),
        QStringLiteral("YYUserName"),
    };
    return columns;
}

bool IsUsableBackupFile(const QString &path, QString *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("no such file"));
    try {
        sql::Database db;
        openBackup(db, path);
        if (!db.tableExists(QStringLiteral("PatientInfo")))
            return fail(QStringLiteral("no PatientInfo table"));
        QStringList have = db.columnNames(QStringLiteral("PatientInfo"));
        for (QString &c : have)
            c = c.toLower();
        QStringList needed = RestoredPatientColumns();
        needed << QStringLiteral("sID") << QStringLiteral("jcbh");
        for (const QString &c : needed)
            if (!have.contains(c.toLower()))
                return fail(QStringLiteral("PatientInfo lacks %1").arg(c));
    } catch (const sql::SqlError &e) {
        return fail(e.message());
    }
    return true;
}

BackupOutcome RestoreWholeDatabase(sql::Database &live, const QString &backupFile,
                                   const QString &safetyCopy, const BackupPlaces &places,
                                   const std::function<void()> &closeLive,
                                   const std::function<void()> &reopenLive,
                                   const BackupProgress &progress)
{
    BackupOutcome outcome;
    QString why;
    if (IsProtectedFile(backupFile, places.protectedFiles) ||
        IsProtectedFile(safetyCopy, places.protectedFiles)) {
        outcome.error = QStringLiteral("不能用系统数据库或它的副本恢复。");
        return outcome;
    }
    if (!IsUsableBackupFile(backupFile, &why)) {
        outcome.error = why;
        return outcome;
    }
    const QString livePath = live.path();
    sql::ResultSet rows;
    try {
        // The database as it was stays available until the user removes it.
        live.exportCopy(safetyCopy, DBPasswordBytes());
        sql::Database backup;
        openBackup(backup, backupFile, sql::Database::Mode::ReadWrite);
        rows = backup.select(RowQuery.arg(QString()));
        const QString staged = livePath + QStringLiteral(".restore~");
        QFile::remove(staged);
        backup.exportCopy(staged, DBPasswordBytes());
        backup.close();
        if (closeLive)
            closeLive();
        const bool renamed = ::rename(QFile::encodeName(staged).constData(),
                                      QFile::encodeName(livePath).constData()) == 0;
        if (reopenLive)
            reopenLive();
        if (!renamed) {
            QFile::remove(staged);
            outcome.error = QStringLiteral("cannot replace %1").arg(livePath);
            return outcome;
        }
        outcome.databaseWritten = true;
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "whole restore failed:" << e.message();
        outcome.error = e.message();
        if (!live.isOpen() && reopenLive)
            reopenLive();
        return outcome;
    }
    const QString setFolder = QFileInfo(backupFile).absolutePath();
    const int n = rows.size();
    outcome.examinations = n;
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress(i + 1, n,
                     progressText(QStringLiteral("正在恢复患者 "),
                                  rows.value(i, QStringLiteral("xm")).toString(),
                                  rows.value(i, QStringLiteral("jcbh")).toString(), i + 1, n));
        restoreExamFiles(setFolder, rows.value(i, QStringLiteral("picdir")).toString(),
                         rows.value(i, QStringLiteral("VideoDir")).toString(), true, places, outcome);
    }
    return outcome;
}

namespace {

// Replaces the live rows of one examination in a table by the backup's rows, every column but
// the row number.
void copyExamRows(sql::Database &live, sql::Database &backup, const QString &table,
                  const QString &jcbh)
{
    if (!backup.tableExists(table))
        return;
    QStringList columns;
    const QStringList backupColumns = backup.columnNames(table);
    for (const QString &c : live.columnNames(table)) {
        if (c.compare(QStringLiteral("sID"), Qt::CaseInsensitive) == 0)
            continue;
        for (const QString &b : backupColumns)
            if (b.compare(c, Qt::CaseInsensitive) == 0)
                columns << c;
    }
    live.execute(QStringLiteral("delete from %1 where jcbh = ?").arg(table), {jcbh});
    const sql::ResultSet rows = backup.select(
        QStringLiteral("select %1 from %2 where jcbh = ? order by rowid").arg(columns.join(u','), table),
        {jcbh});
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    sql::Statement insert = live.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                             .arg(table, columns.join(u','), marks.join(u',')));
    for (const QVariantList &row : rows.rows) {
        insert.reset();
        insert.bindAll(row);
        insert.exec();
    }
}

} // namespace

BackupOutcome RestoreDateRange(sql::Database &live, const QString &backupFile,
                               const BackupDateRange &range, const BackupPlaces &places,
                               const BackupProgress &progress)
{
    BackupOutcome outcome;
    QString why;
    if (!IsValidBackupRange(range)) {
        outcome.error = QStringLiteral("结束时间必须在开始时间之后。");
        return outcome;
    }
    if (IsProtectedFile(backupFile, places.protectedFiles)) {
        outcome.error = QStringLiteral("不能用系统数据库或它的副本恢复。");
        return outcome;
    }
    if (!IsUsableBackupFile(backupFile, &why)) {
        outcome.error = why;
        return outcome;
    }
    const QStringList &columns = RestoredPatientColumns();
    QStringList sets, marks;
    for (const QString &c : columns) {
        sets << c + QStringLiteral(" = ?");
        marks << QStringLiteral("?");
    }
    sql::ResultSet rows;
    try {
        sql::Database backup;
        openBackup(backup, backupFile);
        rows = backup.select(QStringLiteral("select * from PatientInfo%1 order by jcbh").arg(RangeCondition),
                             rangeParams(range));
        sql::Transaction transaction(live);
        sql::Statement update = live.prepare(
            QStringLiteral("update PatientInfo set %1 where sID = ?").arg(sets.join(u',')));
        sql::Statement insert = live.prepare(QStringLiteral("insert into PatientInfo (jcbh,%1) values (?,%2)")
                                                 .arg(columns.join(u','), marks.join(u',')));
        const int n = rows.size();
        outcome.examinations = n;
        for (int i = 0; i < n; ++i) {
            const QVariant jcbh = rows.value(i, QStringLiteral("jcbh"));
            if (progress)
                progress(i + 1, n,
                         progressText(QStringLiteral("正在恢复患者 "),
                                      rows.value(i, QStringLiteral("xm")).toString(),
                                      jcbh.toString(), i + 1, n));
            // Values travel with their types: a number stays a number, an empty field stays NULL.
            QVariantList values;
            for (const QString &c : columns)
                values << rows.value(i, c);
            const QVariant sid = live.scalar(
                QStringLiteral("select sID from PatientInfo where jcbh = ? order by sID limit 1"), {jcbh});
            if (sid.isValid()) {
                update.reset();
                update.bindAll(values + QVariantList{sid});
                update.exec();
            } else {
                insert.reset();
                insert.bindAll(QVariantList{jcbh} + values);
                insert.exec();
            }
            copyExamRows(live, backup, QStringLiteral("PatientImageFlag"), jcbh.toString());
            copyExamRows(live, backup, QStringLiteral("PatientImagePos"), jcbh.toString());
        }
        transaction.commit();
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "range restore rolled back:" << e.message();
        outcome.error = e.message();
        return outcome;
    }
    outcome.databaseWritten = true;
    const QString setFolder = QFileInfo(backupFile).absolutePath();
    for (int i = 0; i < rows.size(); ++i)
        restoreExamFiles(setFolder, rows.value(i, QStringLiteral("picdir")).toString(),
                         rows.value(i, QStringLiteral("VideoDir")).toString(), false, places, outcome);
    return outcome;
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
