#include "workstation/exchange/CdExport.h"

#include "common/DbConstants.h"
#include "common/ExamPaths.h"
#include "common/Manuals.h"
#include "common/imaging/PositionMarks.h"
#include "platform/sql/Database.h"
#include "platform/sql/IntegerList.h"
#include "platform/sql/SqlError.h"
#include "workstation/exchange/DatabaseBackup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringEncoder>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcCdExport, "tarnix.export", QtWarningMsg)

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initCdFolderFiles()
{
    Q_INIT_RESOURCE(CdFolderFiles);
}

namespace {

const QString ExamResult = QStringLiteral("ExamResult");
const QString MarkerFolder = QString::fromUtf8(MarkerFolderName);
const QString LauncherName = QStringLiteral("Veltrim.sh");
const QString AutoRunName = QStringLiteral("autorun.sh");
const QString ViewerFolder = QStringLiteral("viewer");
const QString LauncherResource = QStringLiteral(":/exefile/ExamCDLauncher");
const QString AutoRunResource = QStringLiteral(":/exefile/ExamCDAutoRun");

constexpr QDir::Filters FilesOnly = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// The total of the files of a folder matching mask (letter case ignored, no subfolders): what
// CopyFolderFiles copies from it.
qint64 folderBytes(const QString &folder, const QString &mask)
{
    qint64 total = 0;
    for (const QFileInfo &file : FolderFilesMatching(folder, mask))
        total += file.size();
    return total;
}

qint64 treeBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, FilesOnly, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Everything on the disc is read by whoever holds it, on another computer under another user: a
// file readable by its owner only would be unreadable there once burnt with its permissions.
constexpr unsigned DiscFileMode = 0644;

// A file the launcher runs or the disc's readers open: readable by all, programs executable.
unsigned publicMode(const QFileInfo &file)
{
    return file.isExecutable() ? 0755 : DiscFileMode;
}

// Copies the viewer folder with its subfolders, keeping which files are programs.
void copyTree(const QString &source, const QString &target, QStringList &failed)
{
    QDir().mkpath(target);
    QDirIterator it(source, FilesOnly | QDir::Dirs, QDirIterator::Subdirectories);
    const QDir from(source);
    const QDir to(target);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = from.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink()) {
            if (!to.mkpath(rel))
                failed << info.filePath();
        } else if (info.isFile()) {
            if (!CopyOneFile(info.filePath(), to.filePath(rel), publicMode(info)))
                failed << info.filePath();
        }
    }
}

// Writes a file of the program's own (the launcher) through a temporary name.
bool writeResource(const QString &resource, const QString &target)
{
    initCdFolderFiles();
    QFile in(resource);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
        return false;
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther);
}

bool writeDescription(const QString &text, const QString &target)
{
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    body += QStringLiteral("\r\n");
    QStringEncoder gb18030("GB18030");
    const QByteArray bytes = gb18030.encode(body);
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace

CdExportSources CdExportSourcesOf(const QString &appDir)
{
    const QDir app(appDir);
    return {app.filePath(QStringLiteral("DATA/DATA.qvd")), app.filePath(QStringLiteral("RepMod")),
            app.filePath(MarkerFolder), app.filePath(ViewerFolder), app.filePath(ViewerManualName)};
}

QList<qint64> ParseSidList(const QString &sidList)
{
    QList<qint64> ids;
    if (sidList.trimmed().isEmpty())
        return ids;
    for (const QString &part : sidList.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok)
            return {};
        ids << id;
    }
    return ids;
}

QList<CdExportExam> LoadExportExams(sql::Database &db, const QList<qint64> &sids)
{
    QList<CdExportExam> exams;
    if (sids.isEmpty())
        return exams;
    // The list is made of numbers only (ParseSidList), so it may stand in the statement.
    const sql::ResultSet rows = db.select(
        QStringLiteral("select sID,jcbh,xm,picdir,VideoDir from PatientInfo where sID in (%1) "
                       "order by jcbh, sID")
            .arg(sql::IntegerList(sids)));
    for (int i = 0; i < rows.size(); ++i)
        exams << CdExportExam{rows.value(i, QStringLiteral("sID")).toLongLong(),
                              rows.value(i, QStringLiteral("jcbh")).toString(),
                              rows.value(i, QStringLiteral("xm")).toString(),
                              rows.value(i, QStringLiteral("picdir")).toString(),
                              rows.value(i, QStringLiteral("VideoDir")).toString()};
    return exams;
}

QString CdExamFolderName(const QString &picdir)
{
    const QString leaf = LastPathComponent(picdir);
    // The name comes from a stored path: it must stay one folder inside ExamResult.
    return IsSafeExamNumber(leaf) ? leaf : QString();
}

qint64 CdExportSize(const QList<CdExportExam> &exams, const CdExportSources &sources,
                    const CdSizeProgress &progress)
{
    qint64 total = QFileInfo(sources.liveDatabase).size();
    total += folderBytes(sources.repModDir, QStringLiteral("*"));
    total += folderBytes(sources.markerDir, QStringLiteral("*"));
    total += treeBytes(sources.viewerBundle);
    total += QFileInfo(sources.viewerManual).size();
    initCdFolderFiles();
    total += QFile(LauncherResource).size();
    for (int i = 0; i < exams.size(); ++i) {
        const CdExportExam &exam = exams.at(i);
        if (progress)
            progress(i + 1, int(exams.size()), exam);
        if (CdExamFolderName(exam.picdir).isEmpty())
            continue;
        total += folderBytes(exam.picdir, QStringLiteral("*.jpg"));
        total += folderBytes(exam.videoDir, QStringLiteral("*.avi"));
    }
    return total;
}

QString CdSizeText(int count, qint64 bytes)
{
    return QStringLiteral("这%1位患者的资料大小为 %2MB")
        .arg(count)
        .arg(double(bytes) / 1024.0 / 1024.0, 0, 'f', 2);
}

QStringList EarlierExamFolders(const QString &target)
{
    const QDir result(QDir(target).filePath(ExamResult));
    QStringList folders;
    if (!result.exists())
        return folders;
    for (const QFileInfo &info :
         result.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (info.fileName() != MarkerFolder)
            folders << info.absoluteFilePath();
    return folders;
}

QStringList RemoveEarlierExamFolders(const QString &target)
{
    QStringList failed;
    for (const QString &folder : EarlierExamFolders(target)) {
        const QFileInfo info(folder);
        const bool removed = info.isSymLink() ? QFile::remove(folder)
                                              : QDir(folder).removeRecursively();
        if (!removed)
            failed << folder;
    }
    return failed;
}

void WritePrunedDatabaseCopy(const QString &liveDatabase, const QList<qint64> &sids,
                             const QString &dest)
{
    const QString temp = dest + QStringLiteral(".part~");
    QFile::remove(temp);
    // An earlier export's copy must not survive a failure: it would hold other examinations.
    QFile::remove(dest);
    // A connection of its own: the export runs beside the window's connection. The copy is
    // attached to it without a key of its own, so it takes the live database's key as already
    // derived instead of deriving it again (the key derivation is most of a small export's time).
    sql::Database live;
    bool attached = false;
    try {
        if (sids.isEmpty())
            throw sql::SqlError(QStringLiteral("no examinations to export"), 21);
        if (!QFileInfo(liveDatabase).isFile())
            throw sql::SqlError(QStringLiteral("no such file: %1").arg(liveDatabase), 14);
        live.open(liveDatabase, DBPasswordBytes());
        if (!sql::createOwnerOnlyFile(temp))
            throw sql::SqlError(QStringLiteral("cannot create %1").arg(temp), 14);
        live.execute(QStringLiteral("ATTACH DATABASE ? AS cd_copy"), {temp});
        attached = true;
        // The copy is renamed into place only when it is complete, so its own writes need
        // neither a journal on disk nor a wait for the disk after each step.
        live.execScript(QStringLiteral("PRAGMA cd_copy.journal_mode=MEMORY; PRAGMA cd_copy.synchronous=OFF;"));
        // One read transaction of the live file: a consistent snapshot while the window works on.
        live.execScript(QStringLiteral("BEGIN; SELECT sqlcipher_export('cd_copy'); COMMIT;"));
        live.execScript(QStringLiteral("PRAGMA cd_copy.user_version = %1").arg(live.userVersion()));

        const QString list = sql::IntegerList(sids);
        live.execScript(QStringLiteral("BEGIN"));
        // NOT EXISTS, not NOT IN: one NULL examination number in the subquery would make NOT IN
        // unknown for every row and so keep them all.
        const QString keepExam = QStringLiteral(
            "DELETE FROM cd_copy.%1 WHERE NOT EXISTS (SELECT 1 FROM cd_copy.PatientInfo p "
            "WHERE p.jcbh = %1.jcbh AND p.sID IN (%2))");
        for (const char *table :
             {"PatientImageFlag", "PatientImagePos", "PatientInfoChgLog", "PatientSelectedImg"}) {
            if (live.scalar(QStringLiteral("SELECT count(*) FROM cd_copy.sqlite_master WHERE "
                                           "type = 'table' AND name = ? COLLATE NOCASE"),
                            {QLatin1String(table)})
                    .toInt()
                > 0)
                live.execute(keepExam.arg(QLatin1String(table), list));
        }
        live.execute(
            QStringLiteral("DELETE FROM cd_copy.PatientInfo WHERE sID IS NULL OR sID NOT IN (%1)").arg(list));
        live.execute(QStringLiteral("UPDATE cd_copy.UserInfo SET PWD = ''"));
        live.execScript(QStringLiteral("COMMIT"));
        // The deleted rows' pages leave the file, not merely the tables; a disc is read without a
        // journal beside it.
        live.execScript(QStringLiteral("VACUUM cd_copy; PRAGMA cd_copy.journal_mode=DELETE;"));
        live.execute(QStringLiteral("DETACH DATABASE cd_copy"));
        attached = false;
        live.close();
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dest).constData()) != 0)
            throw sql::SqlError(QStringLiteral("cannot rename %1 to %2").arg(temp, dest), 14);
        // Made owner-only while it held every patient; pruned and encrypted, it is read on the
        // disc by whoever holds it.
        if (::chmod(QFile::encodeName(dest).constData(), DiscFileMode) != 0)
            throw sql::SqlError(QStringLiteral("cannot set the permissions of %1").arg(dest), 14);
    } catch (...) {
        try {
            if (live.inTransaction())
                live.execScript(QStringLiteral("ROLLBACK"));
            if (attached)
                live.execute(QStringLiteral("DETACH DATABASE cd_copy"));
        } catch (const sql::SqlError &) {
            // Closing the connection below lets go of the copy all the same.
        }
        live.close();
        QFile::remove(temp);
        QFile::remove(dest);
        throw;
    }
}

CdExportOutcome ExportCdFolder(const QList<CdExportExam> &exams, const QList<qint64> &sids,
                               const CdExportSources &sources, const QString &target,
                               const CdExportOptions &options, const CdExportProgress &progress)
{
    CdExportOutcome outcome;
    const QDir t(target);
    const QString result = t.filePath(ExamResult);
    const QString database = QDir(result).filePath(QStringLiteral("DATA.qvd"));
    const int count = int(exams.size());
    const int steps = count + 3;
    auto step = [&](int position, const QString &text, const QString &text2) {
        if (progress)
            progress(position, steps, text, text2);
    };
    if (!t.exists() || !QDir().mkpath(result)) {
        outcome.error = QStringLiteral("无法建立文件夹：") + QDir::toNativeSeparators(result);
        QFile::remove(database);
        return outcome;
    }

    for (int i = 0; i < count; ++i) {
        const CdExportExam &exam = exams.at(i);
        step(i + 1, QStringLiteral("正在导出第%1位，共%2位患者。").arg(i + 1).arg(count),
             exam.jcbh + QStringLiteral("，") + exam.xm);
        const QString leaf = CdExamFolderName(exam.picdir);
        if (leaf.isEmpty())
            continue;
        const QString folder = QDir(result).filePath(leaf);
        if (!QDir(result).mkpath(leaf)) {
            outcome.failedFiles << folder;
            continue;
        }
        CopyFolderFiles(exam.picdir, folder, QStringLiteral("*.jpg"), &outcome.failedFiles, DiscFileMode);
        CopyFolderFiles(exam.videoDir, folder, QStringLiteral("*.avi"), &outcome.failedFiles, DiscFileMode);
    }

    step(count + 1, QStringLiteral("正在导出报告模板。"), QString());
    if (t.mkpath(QStringLiteral("RepMod")))
        CopyFolderFiles(sources.repModDir, t.filePath(QStringLiteral("RepMod")), QStringLiteral("*"),
                        &outcome.failedFiles, DiscFileMode);
    else
        outcome.failedFiles << t.filePath(QStringLiteral("RepMod"));

    step(count + 2, QStringLiteral("正在导出标注图片。"), QString());
    const QString markers = QDir(result).filePath(MarkerFolder);
    if (QDir(result).mkpath(MarkerFolder))
        CopyFolderFiles(sources.markerDir, markers, QStringLiteral("*"), &outcome.failedFiles, DiscFileMode);
    else
        outcome.failedFiles << markers;

    step(count + 3, QStringLiteral("正在导出光盘浏览程序和数据库。"), QString());
    if (QFileInfo(QDir(sources.viewerBundle).filePath(QStringLiteral("Veltrim"))).isFile())
        copyTree(sources.viewerBundle, t.filePath(ViewerFolder), outcome.failedFiles);
    else
        outcome.failedFiles << QDir(sources.viewerBundle).filePath(QStringLiteral("Veltrim"));
    if (QFileInfo(sources.viewerManual).isFile()
        && !CopyOneFile(sources.viewerManual, t.filePath(ViewerManualName), DiscFileMode))
        outcome.failedFiles << sources.viewerManual;
    if (!writeResource(LauncherResource, t.filePath(LauncherName)))
        outcome.failedFiles << t.filePath(LauncherName);
    if (options.autoRun && !writeResource(AutoRunResource, t.filePath(AutoRunName)))
        outcome.failedFiles << t.filePath(AutoRunName);

    try {
        WritePrunedDatabaseCopy(sources.liveDatabase, sids, database);
        outcome.databaseWritten = true;
    } catch (const sql::SqlError &e) {
        qCWarning(lcCdExport) << "database copy failed:" << e.message();
        outcome.error = e.message();
    }

    if (!options.description.trimmed().isEmpty()
        && !writeDescription(options.description, t.filePath(QStringLiteral("ExamCDDesc.ini"))))
        outcome.failedFiles << t.filePath(QStringLiteral("ExamCDDesc.ini"));
    return outcome;
}

QString CdExportProblemsText(const CdExportOutcome &outcome)
{
    QString text;
    if (!outcome.databaseWritten)
        text += QStringLiteral("\r\r数据库副本未能生成：") + outcome.error;
    else if (!outcome.error.isEmpty())
        text += QStringLiteral("\r\r") + outcome.error;
    BackupOutcome files;
    files.failedFiles = outcome.failedFiles;
    return text + BackupProblemsText(files);
}
