#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace archiving {

// Called once per file or member with its position from 1 and the count (0 when the count is not
// known yet); returns nothing, the caller shows it.
using Progress = std::function<void(int position, int count)>;

// Bounds on what is read from an archive, so that a damaged or hostile file cannot fill the disk
// or the memory.
struct Limits
{
    int maxMembers = 10000;
    qint64 maxMemberBytes = 64LL * 1024 * 1024;
    qint64 maxTotalBytes = 1024LL * 1024 * 1024;
};

// Writes the given files as a zip archive whose members are their bare file names, through a
// temporary file beside target that is renamed over it at the end. False (with why) when a file
// cannot be read or the archive cannot be written; target is then left as it was.
bool writeZip(const QString &target, const QStringList &files, QString *why = nullptr,
              const Progress &progress = {});

// Whether a member name may be extracted: not empty, not absolute (also no drive letter), no
// ".." part, and a file name left after the folders are taken off.
bool isSafeMemberName(const QString &name);
// The name a member is extracted under: its last part ("RepMod\A4-1.frf" gives "A4-1.frf").
QString flatMemberName(const QString &name);

struct Extracted
{
    bool ok = false;
    QString error;          // why nothing was extracted
    QStringList refused;    // member names refused as unsafe
    QStringList files;      // the flat names extracted, in archive order
};

// Reads every file member of a zip or RAR archive into folder (which must exist), flat: each
// under its last name part, a later member of the same name replacing an earlier one. Folder
// members are skipped. Nothing is written when a member name is unsafe (refused lists them) or
// the archive breaks a limit or cannot be read.
Extracted extractFlat(const QString &archivePath, const QString &folder, const Limits &limits = {},
                      const Progress &progress = {});

} // namespace archiving
