#pragma once

#include <QString>
#include <QStringList>

// Examination numbers become folder names under the image and video roots, and folders are made
// and removed from paths stored in the database. Both reach us from places we do not control (a
// damaged or edited row, a booking, a backup, a CD), so every such number and folder goes through
// these checks before anything touches the disk.

// The longest examination number the record holds: eight date digits, a hyphen, six serial digits.
inline constexpr int ExamNumberLength = 15;

// Whether a text may serve as an examination number and so as one folder name: 1 to 15
// characters, no "/" or "\", no "." or "..", no NUL, control, format or line-separator
// characters.
bool IsSafeExamNumber(const QString &number);

// The absolute path a stored folder path stands for once symbolic links are followed as far as
// the path exists; the part that does not exist yet is appended as written. "" for an empty or
// relative path, one with a ".." part, a NUL, or a dangling link on the way.
QString ResolvedFolder(const QString &path);

// The resolved folder when it lies strictly inside the resolved root (never the root itself);
// "" otherwise. Used before a folder is created or removed from a stored path.
QString FolderUnderRoot(const QString &folder, const QString &root);

// Makes a folder from a stored path (with its missing parents) only when it lies inside root;
// an existing folder is left as it is. True when the folder exists afterwards and lies inside
// root; false, with nothing made, otherwise.
bool MakeFolderUnderRoot(const QString &folder, const QString &root);

// What the user is told when folders were left alone because they lie outside their root.
QString FoldersOutsideRootMessage(const QStringList &folders);
