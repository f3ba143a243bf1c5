#pragma once

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTime>

#include <atomic>
#include <functional>
#include <optional>

namespace sql {
class Database;
}

// A backup set is one folder: the encrypted database file, and beside it one folder per
// examination (named after the last part of its image folder) holding that examination's images
// and videos together. A restore finds the files through the image and video folders stored in the
// rows of the backup file; nothing else is written.
//
// Backups and restores run on a worker thread: they open connections of their own to the live
// file, report progress through a callback (on the worker) and stop, when asked, between two
// examinations. Each runs all or nothing: a backup file appears only once every examination's
// files are in the set; a restore copies the files under temporary names and moves them in only
// with the database change. A crash in between leaves notes that the next start follows to
// finish or undo the work (ClearBackupLeftovers).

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
    // Where a running backup or restore notes the temporary files it works with, for the next
    // start to clear after a crash. Empty: no notes.
    QString notesFolder;
};

// Asks a running backup or restore to stop at the next examination; read on the worker.
using BackupCancel = std::atomic_bool;

// Called before each examination: its position from 1, the count, and the text to show.
using BackupProgress = std::function<void(int position, int count, const QString &text)>;

struct BackupOutcome
{
    bool databaseWritten = false;
    QString error; // why the database file was not written
    QStringList failedFiles; // files that could not be copied
    QStringList outsideRoot; // stored folders left alone because they lie outside their root
    // Examinations a range restore left alone because another examination holds their number or
    // their folder ("number name" each).
    QStringList skipped;
    // Examinations whose folder the backup set does not hold (a set of a date range, a database
    // file carried alone): their files were left as they are ("number name" each).
    QStringList notInSet;
    // Examinations whose folders the backup names outside today's image and video roots and that
    // came back into them under their own names.
    int movedIntoRoots = 0;
    bool cancelled = false; // stopped when asked; nothing was changed
    // The backup file failed its check before anything was written (error says why, for the
    // user); damaged tells a file that does not open or fails the page check from an unfit one.
    bool sourceRefused = false;
    bool sourceDamaged = false;
    // Where a whole restore kept the files it replaced or removed, and how many; "" and 0 when
    // it kept none.
    QString keptAside;
    int keptAsideCount = 0;
    int examinations = 0;
    bool ok() const
    {
        return databaseWritten && error.isEmpty() && failedFiles.isEmpty() && skipped.isEmpty()
               && outsideRoot.isEmpty();
    }
};

// Names, for the user, the files that could not be copied, the folders and the examinations left
// alone or not in the set (the first ten of each, with their counts); "" when there are none.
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

// How many threads a backup or a whole restore copies examination files with: a few, as the
// copies wait for the disk rather than the processor.
int BackupCopyThreads();

// Whether path names one of the protected files (symbolic links followed).
bool IsProtectedFile(const QString &path, const QStringList &protectedFiles);

// Writes a whole, consistent, encrypted snapshot of the live database (read through a connection
// of its own) under a temporary name, copies the files of every examination (or those of range)
// into backupFolder, and only then renames the snapshot to backupFile, so that an earlier backup
// survives a failure and a backup file never names files the set lacks. Cancelled, it leaves no
// backup file and removes the examination folders it made.
BackupOutcome BackupDatabase(sql::Database &live, const QString &backupFolder,
                             const QString &backupFile, const std::optional<BackupDateRange> &range,
                             const BackupPlaces &places, const BackupProgress &progress = {},
                             const BackupCancel *cancel = nullptr);

// Whether the file can be restored from: it opens (read only) with the database key and holds
// every table of the workstation with its columns and a user who may log in; with checkPages,
// SQLite's full check of every page and index passes as well (slow on a clinic's file: what a
// restore proves before it writes anything). why gets the reason, for the user, otherwise;
// unreadable tells a file that does not open or is damaged from one that is unfit.
// A check of every page ends early, the file not usable, once *stop turns true (when given).
bool IsUsableBackupFile(const QString &path, QString *why = nullptr, bool *unreadable = nullptr,
                        bool checkPages = false, const std::atomic_bool *stop = nullptr);

// The weekly backup is due when now falls on the set weekday (1 = Monday … 7 = Sunday) within the
// set minute. The caller stops its timer once it ran, so it runs at most once per run.
bool WeeklyBackupDue(const QDateTime &now, int weekday, const QTime &at);

// The names the screen and the silent backups use.
QString DefaultBackupFileName(const QDateTime &now);
QString SafetyCopyName(const QDateTime &now);
