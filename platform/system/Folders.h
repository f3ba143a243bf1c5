#pragma once

#include <QStandardPaths>
#include <QString>

#include <atomic>

namespace sys {

// Whether a new file can be made in the folder: tried, not read from permission bits, which do
// not tell a read-only disc or mount (nor what root may do).
bool CanCreateFilesIn(const QString &folder);

// Where a save dialog starts: `preferred` when a file can be made there, else the user's folder
// of that kind (documents, pictures) when it exists and takes files, else the home folder. A
// program started from a disc has the disc as its current folder, where nothing can be saved.
QString WritableStartFolder(const QString &preferred, QStandardPaths::StandardLocation kind);

// Makes the folder readable by its owner only (0700) whatever the umask: only the folder itself,
// or with parents every missing folder above it too. A folder already there keeps its mode.
// True when the folder exists afterwards.
bool MakePrivateFolder(const QString &path, bool parents = false);

// Removes the file or folder at path with everything in it; links are removed, never followed.
// Each entry is named relative to its open folder and removed without being looked at first:
// on a disk that waits at every removed file, nothing else of the folder's work should add to
// it. True when nothing of it is left (also when nothing was there). Once stop is set, nothing
// more is removed and the rest stays.
bool RemoveTree(const QString &path, const std::atomic_bool *stop = nullptr);

} // namespace sys
