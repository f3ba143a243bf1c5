#include "workstation/exchange/BackupLeftovers.h"

#include "platform/sql/SqlError.h"
#include "workstation/exchange/BackupWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace backupwork;

namespace {

// The files a restore left under their temporary names in one folder: moved in when its database
// change was made, removed otherwise.
void settleStagedFiles(const QString &folder, bool moveIn)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QDir dir(folder);
    for (const QString &name : fileNamesIn(folder, QStringLiteral("*"))) {
        const QString path = dir.filePath(name);
        // Only complete copies are ever moved in: the database change that allows it is made
        // after the last copy.
        if (name.endsWith(RestoreSuffix) && !(moveIn && renamePath(path, path.chopped(RestoreSuffix.size()))))
            QFile::remove(path);
    }
}

// Half-written copies of a backup left in its set folder and the examination folders in it.
void sweepPartialCopies(const QString &setFolder)
{
    if (setFolder.isEmpty() || !QFileInfo(setFolder).isDir())
        return;
    const QDir set(setFolder);
    QStringList folders{setFolder};
    for (const QString &sub : set.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        folders << set.filePath(sub);
    for (const QString &folder : folders)
        for (const QString &name : fileNamesIn(folder, QStringLiteral("*") + PartSuffix))
            QFile::remove(QDir(folder).filePath(name));
}

// Finishes keeping aside one file that a whole restore replaces or removes, as far as the crash
// left it: a file whose kept copy is whole goes (a removal) or waits for its restored file to
// move in; one not yet kept is kept now, unless its restored file is in already.
void finishKeepingAside(const QString &origin, const QString &kept, bool replaced)
{
    if (origin.isEmpty() || kept.isEmpty() || !QFileInfo::exists(origin))
        return;
    if (QFileInfo::exists(kept)) {
        if (!replaced)
            QFile::remove(origin);
        return;
    }
    if (replaced && !QFileInfo::exists(origin + RestoreSuffix))
        return;
    keepAside(origin, kept);
}

// Whether the live database holds the registration a range restore brought back.
bool holdsRegistration(sql::Database &live, const QString &jcbh, const QString &sysDate)
{
    const QVariant found = sysDate.isEmpty()
                               ? live.scalar(QStringLiteral("select 1 from PatientInfo where jcbh = ?"), {jcbh})
                               : live.scalar(QStringLiteral("select 1 from PatientInfo where jcbh = ? and sysDate = ?"),
                                             {jcbh, sysDate});
    return found.isValid();
}

} // namespace

int ClearBackupLeftovers(const QString &notesFolder, sql::Database &live)
{
    if (notesFolder.isEmpty())
        return 0;
    const QDir folder(notesFolder);
    int followed = 0;
    for (const QString &name :
         folder.entryList({NotePrefix + QLatin1Char('*') + NoteSuffix}, QDir::Files | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        const QString kind = lines.value(0);
        bool committed = lines.contains(QStringLiteral("committed"));
        QStringList files;
        QString set;
        QList<QStringList> dirs;
        QList<QStringList> asides;
        for (const QString &line : lines.mid(1)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.value(0) == QLatin1String("file"))
                files << fields.value(1);
            else if (fields.value(0) == QLatin1String("set"))
                set = fields.value(1);
            else if (fields.value(0) == QLatin1String("dir"))
                dirs << fields.mid(1);
            else if (fields.value(0) == QLatin1String("aside"))
                asides << fields.mid(1);
        }
        // Only the work's own temporary names are ever removed.
        bool restoredDatabaseInPlace = true;
        for (const QString &f : files) {
            QFile::remove(f + PartSuffix);
            if (!f.endsWith(PartSuffix) && !f.endsWith(RestoreSuffix))
                continue;
            if (QFile::exists(f))
                restoredDatabaseInPlace = false;
            // A copy being written when the process died leaves its journal too.
            removeWorkDatabase(f);
        }
        try {
            if (kind == QLatin1String("backup")) {
                sweepPartialCopies(set);
            } else if (kind == QLatin1String("whole")) {
                // The restored database was renamed into place last before the files: while its
                // copy still lay beside the live file, nothing had changed. Once it was, the
                // files that go are kept aside before any restored file moves in.
                if (restoredDatabaseInPlace)
                    for (const QStringList &a : asides)
                        finishKeepingAside(a.value(0), a.value(1), a.value(2) == QLatin1String("replace"));
                for (const QStringList &d : dirs)
                    settleStagedFiles(d.value(0), restoredDatabaseInPlace);
            } else if (kind == QLatin1String("range")) {
                // The note's own word comes after the commit; the mark comes with it.
                committed = committed || workMarkedCommitted(live, name);
                for (const QStringList &d : dirs) {
                    const bool cameBack = d.value(1) == QLatin1String("new")
                                          && holdsRegistration(live, d.value(2), d.value(3));
                    settleStagedFiles(d.value(0), committed || cameBack);
                }
                clearWorkMark(live, name);
            }
        } catch (const sql::SqlError &e) {
            qCWarning(lcBackup) << "leftovers of an earlier restore not looked at:" << e.message();
            continue;
        }
        qCWarning(lcBackup) << "cleared what an interrupted" << kind << "left behind";
        QFile::remove(path);
        ++followed;
    }
    return followed;
}
