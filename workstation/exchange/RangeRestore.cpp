#include "workstation/exchange/RangeRestore.h"

#include "common/DbConstants.h"
#include "platform/sql/SqlError.h"
#include "workstation/exchange/BackupWork.h"

#include <QDir>
#include <QFileInfo>

#include <map>

using namespace backupwork;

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
    if (!provedRestoreSource(backupFile, outcome))
        return outcome;

    // One examination to bring back: its backup row, the live row it overwrites (none: it comes
    // back whole) and where its files go.
    struct Plan
    {
        int row;
        QVariant targetSid;
        QString l; // the last part of the stored image folder: its folder in the set
        QString picdir, videoDir;
        // The folders as the restored row names them, where they moved into today's roots.
        QString movedPicdir, movedVideoDir;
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
            Plan plan{i, {}, {}, {}, {}, {}, {}};
            // Where its files go. A backup made under another program folder names folders
            // outside today's roots: they come back into today's roots under their own names,
            // and the restored row names them there.
            const QString picdir = r.at(picColumn).toString();
            const QString videoDir = r.at(videoColumn).toString();
            const QString l = LastPathComponent(picdir);
            if (!l.isEmpty() && IsSafeExamNumber(l)) {
                plan.l = l;
                plan.picdir = picRoot.resolve(picdir);
                if (plan.picdir.isEmpty() && !(plan.picdir = picRoot.resolvedFolder(l)).isEmpty())
                    plan.movedPicdir = picRoot.storedFolder(l);
                if (const QString v = LastPathComponent(videoDir); !v.isEmpty()) {
                    plan.videoDir = videoRoot.resolve(videoDir);
                    if (plan.videoDir.isEmpty() && !(plan.videoDir = videoRoot.resolvedFolder(v)).isEmpty())
                        plan.movedVideoDir = videoRoot.storedFolder(v);
                }
            }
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
            for (const QString &stored : {plan.movedPicdir.isEmpty() ? picdir : plan.movedPicdir,
                                          plan.movedVideoDir.isEmpty() ? videoDir : plan.movedVideoDir}) {
                const QString key = folderKey(stored);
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
            if (!plan.l.isEmpty() && plan.picdir.isEmpty())
                outcome.outsideRoot << picdir;
            if (!plan.l.isEmpty() && !LastPathComponent(videoDir).isEmpty() && plan.videoDir.isEmpty())
                outcome.outsideRoot << videoDir;
            if (!plan.movedPicdir.isEmpty() || !plan.movedVideoDir.isEmpty())
                ++outcome.movedIntoRoots;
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
        bool held = false;
        const QStringList names = fileNamesIn(from, QStringLiteral("*"), &held);
        if (!held)
            outcome.notInSet << r.at(jcbhColumn).toString() + QLatin1Char(' ') + r.at(xmColumn).toString();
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
        outcome.notInSet.clear();
        outcome.movedIntoRoots = 0;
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
            // The folders are those the files went to.
            const auto value = [&](const QString &c) {
                if (!p.movedPicdir.isEmpty() && c.compare(QStringLiteral("picdir"), Qt::CaseInsensitive) == 0)
                    return QVariant(p.movedPicdir);
                if (!p.movedVideoDir.isEmpty() && c.compare(QStringLiteral("VideoDir"), Qt::CaseInsensitive) == 0)
                    return QVariant(p.movedVideoDir);
                return rows.value(p.row, c);
            };
            QVariantList values;
            if (p.targetSid.isValid()) {
                for (const QString &c : columns)
                    values << value(c);
                update.reset();
                update.bindAll(values + QVariantList{p.targetSid});
                update.exec();
                continue;
            }
            for (const QString &c : whole)
                values << value(c);
            insert.reset();
            insert.bindAll(values);
            insert.exec();
            // Deleting an examination deletes its image names and marks: the backup holds the
            // only ones left.
            const QString jcbh = r.at(jcbhColumn).toString();
            copyExamRows(db, backup, QStringLiteral("PatientImageFlag"), jcbh);
            copyExamRows(db, backup, QStringLiteral("PatientImagePos"), jcbh);
        }
        if (!note.name().isEmpty())
            markWorkCommitted(db, note.name());
        transaction.commit();
    } catch (const sql::SqlError &e) {
        qCWarning(lcBackup) << "range restore rolled back:" << e.message();
        undo();
        outcome.error = e.message();
        return outcome;
    }
    outcome.databaseWritten = true;
    // From here the restore is made; what follows only finishes it.
    reportProgress(progress, n, n, QStringLiteral("正在完成恢复，请稍候 ..."));
    note.add(QStringLiteral("committed"));
    stagedFiles.moveIn();
    outcome.failedFiles << stagedFiles.failed();
    try {
        if (!note.name().isEmpty())
            clearWorkMark(db, note.name());
    } catch (const sql::SqlError &e) {
        // The note says the work was made; the next start follows it and clears the mark.
        qCWarning(lcBackup) << "range restore mark not cleared:" << e.message();
        note.keep();
    }
    return outcome;
}
