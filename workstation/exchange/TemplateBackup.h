#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A template backup is a zip archive of the files directly inside the report-template folder,
// stored under their bare names. A restore also reads the RAR archives of older installations,
// taking only the last part of each member's name.

// Called after each file: its number from 1 and the count.
using TemplateProgress = std::function<void(int position, int count)>;

struct TemplateBackupOutcome
{
    enum Status {
        Done,
        NoTemplates,   // the folder is missing or holds no file (backup)
        Refused,       // the archive holds unsafe member names; nothing was changed (restore)
        Failed,        // error says why; the target is as it was
    };
    Status status = Failed;
    QString error;
    QStringList refused;
    QStringList files; // the files written or restored, by name
    bool ok() const { return status == Done; }
};

// The files a backup takes, in name order without case.
QStringList TemplateFilesIn(const QString &repModDir);

// Packs the folder's files into target (through a temporary file; an earlier target survives a
// failure).
TemplateBackupOutcome BackupTemplates(const QString &repModDir, const QString &target,
                                      const TemplateProgress &progress = {});

// The points between the steps of a template restore, for tests that cut it short there.
enum class TemplateRestoreStep { Extracted, Staged, Swapped };

// Builds the restored folder beside repModDir: the archive's files, and the folder's files that
// the archive does not hold (a file of the same name is replaced). Only when it is complete does
// it take the folder's place, in one step, so that the folder always holds one backup's
// templates or the other's, never a mixture. The folder is made when missing.
TemplateBackupOutcome RestoreTemplates(const QString &archivePath, const QString &repModDir,
                                       const TemplateProgress &progress = {},
                                       const std::function<void(TemplateRestoreStep)> &stepHook = {});

// At start: removes the folders an interrupted template restore left beside repModDir (and puts
// the folder back when an interruption left it aside).
void ClearTemplateRestoreLeftovers(const QString &repModDir);
