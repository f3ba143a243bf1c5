#include "workstation/exchange/TemplateBackup.h"

#include "platform/archive/FlatArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcBackup)

namespace {

// The staging folders beside the template folder: ".RepMod-restore-…" while a restore builds the
// new folder (and, once swapped, holding the old one), ".RepMod-restore-old-…" where the folder
// waits aside when the file system cannot swap two folders in one step.
QString stagingPrefix(const QDir &repMod)
{
    return QLatin1Char('.') + repMod.dirName() + QStringLiteral("-restore-");
}

QString asidePrefix(const QDir &repMod)
{
    return stagingPrefix(repMod) + QStringLiteral("old-");
}

// Gives target the files (with their subfolders) of source that it lacks, by a second name for
// each where possible (nothing is copied), by a copy otherwise.
bool bringAlong(const QString &source, const QString &target, const QSet<QString> &replaced)
{
    const QDir from(source);
    const QDir to(target);
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = from.relativeFilePath(path);
        if (!rel.contains(QLatin1Char('/')) && replaced.contains(rel))
            continue;
        const QByteArray dest = QFile::encodeName(to.filePath(rel));
        if (info.isSymLink()) {
            if (::symlink(QFile::encodeName(info.symLinkTarget()).constData(), dest.constData()) != 0)
                return false;
        } else if (info.isDir()) {
            if (!to.mkpath(rel))
                return false;
        } else if (::link(QFile::encodeName(path).constData(), dest.constData()) != 0
                   && !QFile::copy(path, to.filePath(rel))) {
            return false;
        }
    }
    return true;
}

// Swaps two folders in one step; false where the file system cannot.
bool exchangeFolders(const QString &a, const QString &b)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                       QFile::encodeName(b).constData(), RENAME_EXCHANGE)
           == 0;
}

} // namespace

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
                                       const TemplateProgress &progress,
                                       const std::function<void(TemplateRestoreStep)> &stepHook)
{
    TemplateBackupOutcome outcome;
    const auto step = [&stepHook](TemplateRestoreStep s) {
        if (stepHook)
            stepHook(s);
    };
    // A folder reached through a link is restored where it really is.
    const QFileInfo given(repModDir);
    const QString folder = given.exists() ? given.canonicalFilePath() : given.absoluteFilePath();
    const QDir repMod(folder);
    const QDir parent(QFileInfo(folder).absolutePath());
    if (!parent.exists() && !QDir().mkpath(parent.absolutePath())) {
        outcome.error = QStringLiteral("cannot create ") + parent.absolutePath();
        return outcome;
    }
    // Beside the folder, on the same file system, so that the new folder takes the old one's
    // place by renaming; not inside it, where a copy of the folder would pick half a restore up.
    QTemporaryDir staging(parent.filePath(stagingPrefix(repMod) + QStringLiteral("XXXXXX")));
    if (!staging.isValid()) {
        outcome.error = staging.errorString();
        return outcome;
    }
    // Extraction takes the first half of the bar, gathering the folder's other files the second.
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
    step(TemplateRestoreStep::Extracted);
    const int count = int(extracted.files.size());
    const bool existed = repMod.exists();
    if (existed) {
        const QSet<QString> replaced(extracted.files.cbegin(), extracted.files.cend());
        if (!bringAlong(folder, staging.path(), replaced)) {
            outcome.error = QStringLiteral("cannot gather the templates of ") + folder;
            return outcome;
        }
        struct stat st{};
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
            ::chmod(QFile::encodeName(staging.path()).constData(), st.st_mode & 07777);
    }
    if (progress)
        progress(2 * count, 2 * count);
    step(TemplateRestoreStep::Staged);
    if (!existed) {
        if (!QDir().rename(staging.path(), folder)) {
            outcome.error = QStringLiteral("cannot create ") + folder;
            return outcome;
        }
    } else if (!exchangeFolders(staging.path(), folder)) {
        // Two renames: between them the folder waits aside under a name the next start knows.
        const QString aside = parent.filePath(asidePrefix(repMod) + QFileInfo(staging.path()).fileName());
        if (!QDir().rename(folder, aside)) {
            outcome.error = QStringLiteral("cannot replace ") + folder;
            return outcome;
        }
        if (!QDir().rename(staging.path(), folder)) {
            QDir().rename(aside, folder);
            outcome.error = QStringLiteral("cannot replace ") + folder;
            return outcome;
        }
        QDir(aside).removeRecursively();
    }
    step(TemplateRestoreStep::Swapped);
    // The staging name now holds the folder as it was; it goes with the staging object.
    outcome.files = extracted.files;
    outcome.status = TemplateBackupOutcome::Done;
    return outcome;
}

void ClearTemplateRestoreLeftovers(const QString &repModDir)
{
    const QFileInfo given(repModDir);
    const QString folder = given.exists() ? given.canonicalFilePath() : given.absoluteFilePath();
    const QDir repMod(folder);
    const QDir parent(QFileInfo(folder).absolutePath());
    const QStringList leftovers = parent.entryList({stagingPrefix(repMod) + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot
                                                       | QDir::NoSymLinks);
    for (const QString &name : leftovers) {
        const QString path = parent.filePath(name);
        // Cut short between its two renames: the folder waits aside, complete.
        if (name.startsWith(asidePrefix(repMod)) && !repMod.exists()) {
            if (QDir().rename(path, folder)) {
                qCWarning(lcBackup) << "template folder put back from" << path;
                continue;
            }
        }
        qCWarning(lcBackup) << "removing an interrupted template restore's folder" << path;
        QDir(path).removeRecursively();
    }
}
