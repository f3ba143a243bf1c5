#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace sql {
class Database;
}

// A CD folder holds everything the viewer needs on a computer without the workstation:
//   Veltrim使用说明.pdf    the viewer's manual
//   Veltrim.sh            the launcher (sh Veltrim.sh), which starts viewer/Veltrim on this folder
//   autorun.sh            when auto-start is chosen: the desktop's start on inserting the disc
//   viewer/               the viewer with its libraries, plugins and fonts
//   ExamCDDesc.ini        the description, when there is one (GB18030, CR LF)
//   RepMod/               the report templates
//   ExamResult/DATA.qvd   the database copy: only the exported examinations, no passwords
//   ExamResult/<leaf>/    per examination (leaf: the last part of its image folder): its *.jpg
//                         and the *.avi of its video folder
//   ExamResult/标注图片/   the marker pictures

// Where the folder's parts come from.
struct CdExportSources
{
    QString liveDatabase; // DATA/DATA.qvd
    QString repModDir;    // RepMod
    QString markerDir;    // 标注图片
    QString viewerBundle; // the viewer folder beside the program
    QString viewerManual; // copied when the installation has it
};

// The sources beside the program (AppDir).
CdExportSources CdExportSourcesOf(const QString &appDir);

// One examination to export, as its row stands.
struct CdExportExam
{
    qint64 sID = 0;
    QString jcbh;
    QString xm;
    QString picdir;
    QString videoDir;
};

struct CdExportOptions
{
    bool autoRun = true;
    QString description; // written when it is not blank after trimming
};

// The outcome of one export: success only when the database copy was written and every file was
// copied.
struct CdExportOutcome
{
    bool databaseWritten = false;
    QString error;           // why the export could not finish (the database copy, a folder)
    QStringList failedFiles; // files that could not be copied
    bool ok() const { return databaseWritten && error.isEmpty() && failedFiles.isEmpty(); }
};

// "1,2,3" as numbers; empty when the list is empty or holds anything but whole numbers.
QList<qint64> ParseSidList(const QString &sidList);
// The rows of the list, ordered by examination number.
QList<CdExportExam> LoadExportExams(sql::Database &db, const QList<qint64> &sids);

// The folder name of an examination on the CD: the last part of its image folder, when that is
// a plain folder name; "" otherwise (the examination then gets no folder).
QString CdExamFolderName(const QString &picdir);

// Bytes of everything the export copies: the database copy (CdDatabaseCopySize), each
// examination's images and videos, the templates, the marker pictures, the viewer bundle and the
// launcher. progress (position from 1, count, exam) runs before each examination.
using CdSizeProgress = std::function<void(int position, int count, const CdExportExam &exam)>;
qint64 CdExportSize(const QList<CdExportExam> &exams, const CdExportSources &sources,
                    const CdSizeProgress &progress = {});
// "这%d位患者的资料大小为 %.2fMB".
QString CdSizeText(int count, qint64 bytes);

// Examination folders an earlier export left in target's ExamResult (every subfolder but the
// marker pictures).
QStringList EarlierExamFolders(const QString &target);
// Removes them (a link is removed, never followed). The folders that could not be removed.
QStringList RemoveEarlierExamFolders(const QString &target);

// Writes the database copy: an encrypted copy of the live database's schema holding only the
// listed examinations' rows (with their image names, marks, change log and report image
// choices), every other table whole, every user's password emptied, compact. It is built in a
// private folder beside the live database and moved to dest only when complete. On any failure
// nothing is left at dest (an earlier copy there is removed too) and SqlError is thrown.
enum class CdCopyStep { Created, Written };
using CdCopyStepHook = std::function<void(CdCopyStep)>;
void WritePrunedDatabaseCopy(const QString &liveDatabase, const QList<qint64> &sids,
                             const QString &dest, const CdCopyStepHook &step = {});

// The size of the database copy an export of these examinations writes: the copy is made as the
// export makes it, beside the live database where only this program's user may look, measured
// and removed. The live file's size when it cannot be made.
qint64 CdDatabaseCopySize(const QString &liveDatabase, const QList<qint64> &sids);

// Removes what an export cut short left: its private copy beside the live database (in dataDir)
// and the half-written files in the CD folder it was writing (named by a note in dataDir while an
// export runs). The entries that could not be removed. Run at start and before each export.
QStringList RemoveCdExportLeftovers(const QString &dataDir);

// position counts steps from 1 to count (the examinations, then the templates, the marker
// pictures and the database); the two texts name the step.
using CdExportProgress =
    std::function<void(int position, int count, const QString &text, const QString &text2)>;

// Writes the CD folder into target (an existing folder). Nothing already in target is removed;
// files of the same name are replaced. Safe to run off the UI thread: it opens a connection of
// its own to the live database.
CdExportOutcome ExportCdFolder(const QList<CdExportExam> &exams, const QList<qint64> &sids,
                               const CdExportSources &sources, const QString &target,
                               const CdExportOptions &options,
                               const CdExportProgress &progress = {});

// What the user is told after a failed export.
QString CdExportProblemsText(const CdExportOutcome &outcome);
