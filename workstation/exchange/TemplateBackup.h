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

// Extracts the archive into a temporary folder beside repModDir and, only when all of it came
// out, moves each file into repModDir (made when missing), replacing a file of the same name.
// Files of the folder that the archive does not hold stay.
TemplateBackupOutcome RestoreTemplates(const QString &archivePath, const QString &repModDir,
                                       const TemplateProgress &progress = {});
