#include "workstation/exchange/CdExport.h"

#include "common/DbConstants.h"
#include "common/ExamPaths.h"
#include "common/Manuals.h"
#include "common/imaging/PositionMarks.h"
#include "platform/sql/Database.h"
#include "platform/sql/IntegerList.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlErrorText.h"
#include "workstation/exchange/DatabaseBackup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QStringEncoder>

#include <sys/stat.h>

#include <algorithm>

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

// A folder of the disc, made or already there: readable and searchable by all (0755) whatever
// the umask, which keeps everything else the workstation makes to its user.
bool makeDiscFolder(const QString &path)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// Copies the viewer folder with its subfolders, keeping which files are programs.
void copyTree(const QString &source, const QString &target, QStringList &failed)
{
    makeDiscFolder(target);
    QDirIterator it(source, FilesOnly | QDir::Dirs, QDirIterator::Subdirectories);
    const QDir from(source);
    const QDir to(target);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = from.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink()) {
            if (!makeDiscFolder(to.filePath(rel)))
                failed << info.filePath();
        } else if (info.isFile()) {
            if (!CopyOneFile(info.filePath(), to.filePath(rel), publicMode(info)))
                failed << info.filePath();
        }
    }
}

// The name a file is written under until it is complete (as CopyOneFile does): what a kill
// leaves in the CD folder always ends with it, so the next export can clear it.
const QString PartSuffix = QStringLiteral(".part~");

// Writes bytes as the file target through its temporary name.
bool writeFileBytes(const QString &target, const QByteArray &bytes, unsigned mode)
{
    const QString temp = target + PartSuffix;
    QFile::remove(temp);
    {
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || out.write(bytes) != bytes.size() || !out.flush()) {
            out.close();
            QFile::remove(temp);
            return false;
        }
    }
    if (::chmod(QFile::encodeName(temp).constData(), mode_t(mode)) != 0
        || ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

// Writes a file of the program's own (the launcher) as a program others may run.
bool writeResource(const QString &resource, const QString &target)
{
    initCdFolderFiles();
    QFile in(resource);
    return in.open(QIODevice::ReadOnly) && writeFileBytes(target, in.readAll(), 0755);
}

bool writeDescription(const QString &text, const QString &target)
{
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    body += QStringLiteral("\r\n");
    QStringEncoder gb18030("GB18030");
    return writeFileBytes(target, gb18030.encode(body), DiscFileMode);
}

// Removes the half-written files a cut-short export left in the folders an export writes (never
// anything else of the target folder).
void removePartialFiles(const QString &target)
{
    const QDir t(target);
    const QString result = t.filePath(ExamResult);
    QStringList folders{target, result, t.filePath(QStringLiteral("RepMod"))};
    for (const QFileInfo &sub :
         QDir(result).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!sub.isSymLink())
            folders << sub.filePath();
    QDirIterator viewer(t.filePath(ViewerFolder), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    folders << t.filePath(ViewerFolder);
    while (viewer.hasNext()) {
        viewer.next();
        if (!viewer.fileInfo().isSymLink())
            folders << viewer.filePath();
    }
    for (const QString &folder : std::as_const(folders))
        for (const QFileInfo &file : QDir(folder).entryInfoList(
                 {QLatin1Char('*') + PartSuffix}, QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(file.filePath());
}

// Where the pruned database copy is built: a hidden folder beside the live database.
const QString PrivatePrefix = QStringLiteral(".cdexport-");

// The tables whose rows belong to one examination each, found by its number.
constexpr const char *ExamRowTables[] = {"PatientImageFlag", "PatientImagePos", "PatientInfoChgLog",
                                         "PatientSelectedImg"};

// A name from the schema as it may stand in a statement.
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
           + QLatin1Char('"');
}

// A schema entry's statement made to create the same object in the attached database
// `schema`. SQLite stores every such statement from its name onwards behind these words.
QString createdIn(const QString &statement, const QString &schema)
{
    for (const char *head : {"CREATE TABLE ", "CREATE UNIQUE INDEX ", "CREATE INDEX ",
                             "CREATE VIEW ", "CREATE TRIGGER "}) {
        const QLatin1String prefix(head);
        if (statement.startsWith(prefix, Qt::CaseInsensitive))
            return prefix + schema + QLatin1Char('.') + statement.mid(prefix.size());
    }
    throw sql::SqlError(QStringLiteral("unsupported schema entry: %1").arg(statement.left(60)), 1);
}

// Fills the attached cd_copy from the live database inside the caller's transaction: the same
// schema, the listed examinations' rows of PatientInfo and of the tables that hang on an
// examination's number, every other table whole, and no password. Only what the copy keeps is
// ever read or written, so the work follows the export, not the size of the live database.
void copyChosenRows(sql::Database &live, const QList<qint64> &sids)
{
    const QString list = sql::IntegerList(sids);
    const sql::ResultSet schema = live.select(QStringLiteral(
        "SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
    const auto is = [](const QString &name, const char *table) {
        return name.compare(QLatin1String(table), Qt::CaseInsensitive) == 0;
    };
    // Tables and their rows first; indexes, views and triggers once the rows are in (a trigger
    // must not fire on the copy's own inserts).
    QStringList later;
    bool sequence = false;
    for (const QVariantList &entry : schema.rows) {
        const QString type = entry.at(0).toString();
        const QString name = entry.at(1).toString();
        if (type != QLatin1String("table")) {
            later << createdIn(entry.at(2).toString(), QStringLiteral("cd_copy"));
            continue;
        }
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) {
            // SQLite's own tables: the sequence is copied below, statistics are not needed.
            sequence |= is(name, "sqlite_sequence");
            continue;
        }
        live.execute(createdIn(entry.at(2).toString(), QStringLiteral("cd_copy")));
        const QString table = quotedName(name);
        QString rows = QStringLiteral("INSERT INTO cd_copy.%1 SELECT * FROM main.%1").arg(table);
        if (is(name, "PatientInfo")) {
            rows += QStringLiteral(" WHERE sID IN (%1)").arg(list);
        } else if (std::any_of(std::begin(ExamRowTables), std::end(ExamRowTables),
                               [&](const char *t) { return is(name, t); })) {
            // In the order of the live table, as a copy of the whole table keeps them.
            rows += QStringLiteral(" WHERE jcbh IN (SELECT jcbh FROM main.PatientInfo WHERE sID IN "
                                   "(%1)) ORDER BY rowid")
                        .arg(list);
        }
        live.execute(rows);
    }
    if (sequence
        && live.scalar(QStringLiteral(
                           "SELECT count(*) FROM cd_copy.sqlite_master WHERE name = 'sqlite_sequence'"))
                   .toInt()
               > 0)
        live.execScript(QStringLiteral("DELETE FROM cd_copy.sqlite_sequence; INSERT INTO "
                                       "cd_copy.sqlite_sequence SELECT * FROM main.sqlite_sequence;"));
    for (const QString &statement : std::as_const(later))
        live.execute(statement);
    live.execute(QStringLiteral("UPDATE cd_copy.UserInfo SET PWD = ''"));
}

// Removes the private folders of database copies cut short beside the live database; the
// entries that could not be removed.
QStringList removePrivateCopies(const QString &dataDir)
{
    QStringList left;
    const QFileInfoList entries = QDir(dataDir).entryInfoList(
        {PrivatePrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System
                                                | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link is removed, never followed.
        const bool removed = entry.isDir() && !entry.isSymLink()
                                 ? QDir(entry.filePath()).removeRecursively()
                                 : QFile::remove(entry.filePath());
        if (!removed) {
            qCWarning(lcCdExport) << "export leftover not removed:" << entry.filePath();
            left << entry.filePath();
        }
    }
    return left;
}


// Beside the live database while an export writes: the CD folder it writes into, so that what a
// kill leaves there can be removed at the next start or export.
const QString ExportNoteName = QStringLiteral(".cd-export-folder");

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
    qint64 total = folderBytes(sources.repModDir, QStringLiteral("*"));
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
    // The copy holds only the exported examinations' rows (and the tables every CD needs): made
    // as the export makes it and measured, so that one examination out of a clinic's hundred
    // thousand is not counted at the size of the whole database.
    QList<qint64> sids;
    for (const CdExportExam &exam : exams)
        sids << exam.sID;
    total += CdDatabaseCopySize(sources.liveDatabase, sids);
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

namespace {

// Fills temp, a new owner-only file, with the pruned copy of the live database. Throws SqlError.
void fillPrunedCopy(const QString &liveDatabase, const QList<qint64> &sids, const QString &temp,
                    const std::function<void(CdCopyStep)> &reached)
{
    // A connection of its own: the export runs beside the window's connection. The copy is
    // attached to it without a key of its own, so it takes the live database's key as already
    // derived instead of deriving it again.
    sql::Database live;
    try {
        live.open(liveDatabase, DBPasswordBytes());
        if (!sql::createOwnerOnlyFile(temp))
            throw sql::SqlError(QStringLiteral("cannot create %1").arg(temp), 14);
        live.execute(QStringLiteral("ATTACH DATABASE ? AS cd_copy"), {temp});
        reached(CdCopyStep::Created);
        // The copy is moved into place only when it is complete, so its own writes need neither
        // a journal nor a wait for the disk after each step.
        live.execScript(
            QStringLiteral("PRAGMA cd_copy.journal_mode=OFF; PRAGMA cd_copy.synchronous=OFF;"));
        // One read transaction of the live file: a consistent snapshot while the window works on.
        live.execScript(QStringLiteral("BEGIN"));
        copyChosenRows(live, sids);
        live.execScript(QStringLiteral("COMMIT"));
        live.execScript(QStringLiteral("PRAGMA cd_copy.user_version = %1").arg(live.userVersion()));
        live.execute(QStringLiteral("DETACH DATABASE cd_copy"));
        live.close();
    } catch (...) {
        live.close();
        throw;
    }
}

} // namespace

void WritePrunedDatabaseCopy(const QString &liveDatabase, const QList<qint64> &sids,
                             const QString &dest, const CdCopyStepHook &step)
{
    // An earlier export's copy must not survive a failure: it would hold other examinations.
    // Nor may the temporary name a copy once went through, which may hold a whole database.
    QFile::remove(dest + QStringLiteral(".part~"));
    QFile::remove(dest);
    const auto reached = [&step](CdCopyStep s) {
        if (step)
            step(s);
    };
    if (sids.isEmpty())
        throw sql::SqlError(QStringLiteral("no examinations to export"), 21);
    if (!QFileInfo(liveDatabase).isFile())
        throw sql::SqlError(QStringLiteral("no such file: %1").arg(liveDatabase), 14);

    // The copy is built where only this program's user may look, beside the live database, and
    // enters the CD folder only once it holds nothing but the exported examinations: a copy cut
    // short never leaves patient data in a folder meant for others.
    const QString dataDir = QFileInfo(liveDatabase).absolutePath();
    removePrivateCopies(dataDir);
    QTemporaryDir privateDir(QDir(dataDir).filePath(PrivatePrefix + QStringLiteral("XXXXXX")));
    if (!privateDir.isValid())
        throw sql::SqlError(QStringLiteral("cannot create a temporary folder in %1").arg(dataDir), 14);
    const QString temp = privateDir.filePath(QStringLiteral("DATA.qvd"));
    try {
        fillPrunedCopy(liveDatabase, sids, temp, reached);
        reached(CdCopyStep::Written);
        // Made owner-only while it was built; pruned and encrypted, it is read on the disc by
        // whoever holds it.
        if (::chmod(QFile::encodeName(temp).constData(), DiscFileMode) != 0)
            throw sql::SqlError(QStringLiteral("cannot set the permissions of %1").arg(temp), 14);
        // A rename when the CD folder lies on the same file system, a copy through a temporary
        // name beside the target otherwise.
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dest).constData()) != 0
            && !CopyOneFile(temp, dest, DiscFileMode))
            throw sql::SqlError(QStringLiteral("cannot write %1").arg(dest), 14);
    } catch (...) {
        QFile::remove(dest);
        throw;
    }
}

qint64 CdDatabaseCopySize(const QString &liveDatabase, const QList<qint64> &sids)
{
    const qint64 live = QFileInfo(liveDatabase).size();
    if (sids.isEmpty() || live <= 0)
        return 0;
    const QString dataDir = QFileInfo(liveDatabase).absolutePath();
    QTemporaryDir privateDir(QDir(dataDir).filePath(PrivatePrefix + QStringLiteral("XXXXXX")));
    if (!privateDir.isValid())
        return live;
    const QString temp = privateDir.filePath(QStringLiteral("DATA.qvd"));
    try {
        fillPrunedCopy(liveDatabase, sids, temp, [](CdCopyStep) {});
        return QFileInfo(temp).size();
    } catch (const sql::SqlError &e) {
        // The copy never exceeds the live file.
        qCWarning(lcCdExport) << "database copy not measured:" << e.message();
        return live;
    }
}

QStringList RemoveCdExportLeftovers(const QString &dataDir)
{
    // The CD folder of an export cut short holds its half-copied files: they go before anybody
    // burns that folder, and the note naming it goes with them.
    const QString note = QDir(dataDir).filePath(ExportNoteName);
    QFile noteFile(note);
    if (noteFile.open(QIODevice::ReadOnly)) {
        const QString target = QString::fromUtf8(noteFile.readAll()).trimmed();
        noteFile.close();
        if (!target.isEmpty() && QFileInfo(target).isDir())
            removePartialFiles(target);
    }
    QStringList left = removePrivateCopies(dataDir);
    if (QFileInfo::exists(note) && !QFile::remove(note))
        left << note;
    return left;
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
    if (!t.exists() || !makeDiscFolder(result)) {
        outcome.error = QStringLiteral("无法建立文件夹：") + QDir::toNativeSeparators(result);
        QFile::remove(database);
        return outcome;
    }
    const QString dataDir = QFileInfo(sources.liveDatabase).absolutePath();
    RemoveCdExportLeftovers(dataDir);
    removePartialFiles(target);
    const QString note = QDir(dataDir).filePath(ExportNoteName);
    {
        QSaveFile noteFile(note);
        if (!noteFile.open(QIODevice::WriteOnly) || noteFile.write(t.absolutePath().toUtf8()) < 0
            || !noteFile.commit())
            qCWarning(lcCdExport) << "export note not written:" << note;
    }
    const auto done = qScopeGuard([&note] { QFile::remove(note); });

    for (int i = 0; i < count; ++i) {
        const CdExportExam &exam = exams.at(i);
        step(i + 1, QStringLiteral("正在导出第%1位，共%2位患者。").arg(i + 1).arg(count),
             exam.jcbh + QStringLiteral("，") + exam.xm);
        const QString leaf = CdExamFolderName(exam.picdir);
        if (leaf.isEmpty())
            continue;
        const QString folder = QDir(result).filePath(leaf);
        if (!makeDiscFolder(folder)) {
            outcome.failedFiles << folder;
            continue;
        }
        CopyFolderFiles(exam.picdir, folder, QStringLiteral("*.jpg"), &outcome.failedFiles, DiscFileMode);
        CopyFolderFiles(exam.videoDir, folder, QStringLiteral("*.avi"), &outcome.failedFiles, DiscFileMode);
    }

    step(count + 1, QStringLiteral("正在导出报告模板。"), QString());
    if (makeDiscFolder(t.filePath(QStringLiteral("RepMod"))))
        CopyFolderFiles(sources.repModDir, t.filePath(QStringLiteral("RepMod")), QStringLiteral("*"),
                        &outcome.failedFiles, DiscFileMode);
    else
        outcome.failedFiles << t.filePath(QStringLiteral("RepMod"));

    step(count + 2, QStringLiteral("正在导出标注图片。"), QString());
    const QString markers = QDir(result).filePath(MarkerFolder);
    if (makeDiscFolder(markers))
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
        outcome.error = sql::FailureText({}, e);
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
