#include "workstation/exchange/TemplateBackup.h"

#include "platform/archive/FlatArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

QStringList TemplateFilesIn(const QString &repModDir)
{
    const QDir dir(repModDir);
    if (repModDir.isEmpty() || !dir.exists())
        return {};
    QStringList files;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                                   QDir::Name | QDir::IgnoreCase))
        files << info.absoluteFilePath();
    return files;
}

TemplateBackupOutcome BackupTemplates(const QString &repModDir, const QString &target,
                                      const TemplateProgress &progress)
{
    TemplateBackupOutcome outcome;
    const QStringList files = TemplateFilesIn(repModDir);
    if (files.isEmpty()) {
        outcome.status = TemplateBackupOutcome::NoTemplates;
        return outcome;
    }
    if (!archiving::writeZip(target, files, &outcome.error, progress))
        return outcome;
    for (const QString &f : files)
        outcome.files << QFileInfo(f).fileName();
    outcome.status = TemplateBackupOutcome::Done;
    return outcome;
}

TemplateBackupOutcome RestoreTemplates(const QString &archivePath, const QString &repModDir,
                                       const TemplateProgress &progress)
{
    TemplateBackupOutcome outcome;
    const QDir repMod(repModDir);
    if (!QDir().mkpath(repMod.absolutePath())) {
        outcome.error = QStringLiteral("cannot create ") + repModDir;
        return outcome;
    }
    // Beside the folder, on the same file system, so that the files move in by renaming; not
    // inside it, where a copy of the folder would pick the half-extracted files up.
    QDir parent(repMod.absolutePath());
    parent.cdUp();
    QTemporaryDir staging(parent.filePath(QStringLiteral(".RepMod-restore-XXXXXX")));
    if (!staging.isValid()) {
        outcome.error = staging.errorString();
        return outcome;
    }
    // Extraction takes the first half of the bar, moving the files in the second.
    const auto half = [&progress](int position, int count) {
        if (progress && count > 0)
            progress(position, 2 * count);
    };
    const archiving::Extracted extracted = archiving::extractFlat(archivePath, staging.path(), {}, half);
    if (!extracted.refused.isEmpty()) {
        outcome.status = TemplateBackupOutcome::Refused;
        outcome.refused = extracted.refused;
        return outcome;
    }
    if (!extracted.ok) {
        outcome.error = extracted.error;
        return outcome;
    }
    if (extracted.files.isEmpty()) {
        outcome.error = QStringLiteral("the archive holds no file");
        return outcome;
    }
    const int count = int(extracted.files.size());
    for (int i = 0; i < count; ++i) {
        const QString &name = extracted.files.at(i);
        const QByteArray from = QFile::encodeName(QDir(staging.path()).filePath(name));
        const QByteArray to = QFile::encodeName(repMod.filePath(name));
        if (std::rename(from.constData(), to.constData()) != 0) {
            outcome.error = QStringLiteral("cannot move ") + name + QStringLiteral(" into ") + repModDir;
            return outcome;
        }
        outcome.files << name;
        if (progress)
            progress(count + i + 1, 2 * count);
    }
    outcome.status = TemplateBackupOutcome::Done;
    return outcome;
}
