#pragma once

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

namespace sql {
class Database;
}

// A backup set is one folder: the encrypted database file, and beside it one folder per
// examination (named after the last part of its image folder) holding that examination's images
// and videos together. A restore finds the files through the image and video folders stored in the
// rows of the backup file; nothing else is written.

// The examinations of a date range: jcsj on or after start and before the day after end.
struct BackupDateRange
{
    QDate start;
    QDate end;
};

// A range whose start lies after its end selects nothing and is refused.
bool IsValidBackupRange(const BackupDateRange &range);

// Where the program's own files are: the live database and its copies (never a backup or restore
// target), and the roots every restored folder must lie under.
struct BackupPlaces
{
    QStringList protectedFiles;
    QString picRoot;
    QString videoRoot;
};

// Called before each examination: its position from 1, the count, and the text to show.
using BackupProgress = std::function<void(int position, int count, const QString &text)>;

struct BackupOutcome
{
    bool databaseWritten = false;
    QString error; // why the database file was not written
    QStringList failedFiles; // files that could not be copied
    QStringList outsideRoot; // stored folders left alone because they lie outside their root
    int examinations = 0;
    bool ok() const { return databaseWritten && error.isEmpty() && failedFiles.isEmpty(); }
};

// Names, for the user, the files that could not be copied and the folders left alone (the first
// ten of each, with their counts); "" when there are none.
QString BackupProblemsText(const BackupOutcome &outcome);

// The last part of a stored folder path; "" for an empty path or one that ends with a separator.
QString LastPathComponent(const QString &path);

// Copies one file through a temporary name in the target folder, so a reader never meets half a
// file and a failed copy leaves the earlier file in place. No flush to disk per file: a copy of
// thousands of images would otherwise run at a fraction of the disk's speed. Examination pictures
// are patient data, so copies are readable by their owner only unless a mode says otherwise.
bool CopyOneFile(const QString &source, const QString &target, unsigned mode = 0600);

// The files of folder matching mask (letter case ignored, hidden files included, no subfolders;
// "*.*" is every file) by name; none for a blank folder.
QFileInfoList FolderFilesMatching(const QString &folder, const QString &mask);

// Copies every file of sourceDir matching mask (letter case ignored, hidden files included, no
// subfolders) into targetDir, overwriting. False when a folder is blank, the source is no folder,
// or both name the same folder. Files that could not be copied are appended to failed. The copies
// get `mode` (see CopyOneFile).
bool CopyFolderFiles(const QString &sourceDir, const QString &targetDir, const QString &mask,
                     QStringList *failed = nullptr, unsigned mode = 0600);

// Whether path names one of the protected files (symbolic links followed).
bool IsProtectedFile(const QString &path, const QStringList &protectedFiles);

// Writes a whole, consistent, encrypted copy of the live database to backupFile (through a
// temporary name, so an earlier backup survives a failure), then copies the files of every
// examination (or those of range) into backupFolder. The live connection stays open.
BackupOutcome BackupDatabase(sql::Database &live, const QString &backupFolder,
                             const QString &backupFile, const std::optional<BackupDateRange> &range,
                             const BackupPlaces &places, const BackupProgress &progress = {});

// Whether the file opens with the database key and holds PatientInfo with every column a restore
// reads. why gets the reason otherwise.
bool IsUsableBackupFile(const QString &path, QString *why = nullptr);

// Replaces the live database with the backup file: a dated safety copy of the live database
// first, then the backup is written beside the live file and renamed over it between closeLive and
// reopenLive, then the examinations' files come back. Nothing changes when the backup is unusable
// or the safety copy fails.
BackupOutcome RestoreWholeDatabase(sql::Database &live, const QString &backupFile,
                                   const QString &safetyCopy, const BackupPlaces &places,
                                   const std::function<void()> &closeLive,
                                   const std::function<void()> &reopenLive,
                                   const BackupProgress &progress = {});

// Brings back the examinations of a date range from a backup into the live database in one
// transaction: an examination number already present is overwritten, any other appended, with
// the examination's image names and position marks; then their files. Any error rolls back.
BackupOutcome RestoreDateRange(sql::Database &live, const QString &backupFile,
                               const BackupDateRange &range, const BackupPlaces &places,
                               const BackupProgress &progress = {});

// The PatientInfo columns a range restore copies, in their order.
const QStringList &RestoredPatientColumns();

// The weekly backup is due when now falls on the set weekday (1 = Monday … 7 = Sunday) within the
// set minute. The caller stops its timer once it ran, so it runs at most once per run.
bool WeeklyBackupDue(const QDateTime &now, int weekday, const QTime &at);

// The names the screen and the silent backups use.
QString DefaultBackupFileName(const QDateTime &now);
QString SafetyCopyName(const QDateTime &now);
