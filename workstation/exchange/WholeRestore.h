#pragma once

#include "workstation/exchange/DatabaseBackup.h"

// How many safety copies of the live database a whole restore keeps in their folder; older
// ones are removed once a restore has succeeded.
inline constexpr int KeptSafetyCopies = 3;

// Replaces the live database with the backup file. The backup is proved whole and copied beside
// the live file, and the examinations' files are copied in under temporary names; the copy is
// proved to hold the backup's bytes; then, between closeLive and reopenLive, the live file becomes the safety copy
// and the backup takes its place, and the files move in. Each restored examination's folders end
// up holding exactly what the backup holds for it, where the backup holds its folder: the files
// they replace or remove are kept in KeptFilesFolder(safetyCopy); an examination whose folder the
// backup lacks keeps its files and is named (notInSet). Folders stored outside today's roots come
// back into them under their own names, and the restored rows name them there. Nothing changes when the backup is unusable or damaged, the work
// is cancelled or a step before the swap fails. Of the safety copies beside safetyCopy, the
// newest KeptSafetyCopies stay.
BackupOutcome RestoreWholeDatabase(sql::Database &live, const QString &backupFile,
                                   const QString &safetyCopy, const BackupPlaces &places,
                                   const std::function<void()> &closeLive,
                                   const std::function<void()> &reopenLive,
                                   const BackupProgress &progress = {},
                                   const BackupCancel *cancel = nullptr);

// Removes the oldest safety copies in the folder beyond the newest keep; spared (the copy a
// restore went back to) is neither removed nor counted.
void PruneSafetyCopies(const QString &folder, int keep = KeptSafetyCopies, const QString &spared = {});

// The safety copies a whole restore kept in the folder, newest first (full paths).
QStringList SafetyCopiesNewestFirst(const QString &folder);

// Where a whole restore keeps, beside its safety copy, the examination files it replaced or
// removed: a folder named as the copy without its extension, holding them by the root they
// came from ("图像文件", "视频文件") and their path under it. Pruned with its copy.
QString KeptFilesFolder(const QString &safetyCopy);
