#pragma once

#include <QString>

// The fixed places of a CD folder, relative to the viewer's own folder (AppDir).

// "ExamResult": the database copy, one folder per examination and the marker pictures.
QString ExamResultDir();
QString ViewerDatabasePath();    // ExamResult/DATA.qvd
QString ViewerAutoCopyPath();    // DATA/DBAutoBak.Bak
QString ViewerMarkerPictureDir(); // ExamResult/标注图片

// The examination's folder on the CD: ExamResult/ + the last component of the stored picdir
// (a Windows or a POSIX path). The stored value comes from a disc, so only a plain name is
// taken: "", ".", ".." or a folder that resolves (through links) outside ExamResult give "",
// which lists nothing.
QString ExamFolderOnCd(const QString &picdir);

// The viewer's temporary folder: a folder of this user's own ("veltrim-<uid>", mode 0700) under
// the system's temporary folder, so that the scratch files of one user can neither be read nor
// replaced by another. Created when missing; "" when no such private folder can be had (an
// existing one that is a link, not ours, or not a folder).
QString ViewerTempDir();
// The same under a given base folder (the system's temporary folder; tests pass their own).
QString PrivateTempDirUnder(const QString &base);

inline constexpr char PrintTempFileName[] = "PrintTempDB_Selvik.qvd";
