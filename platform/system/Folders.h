#pragma once

#include <QStandardPaths>
#include <QString>

namespace sys {

// Whether a new file can be made in the folder: tried, not read from permission bits, which do
// not tell a read-only disc or mount (nor what root may do).
bool CanCreateFilesIn(const QString &folder);

// Where a save dialog starts: `preferred` when a file can be made there, else the user's folder
// of that kind (documents, pictures) when it exists and takes files, else the home folder. A
// program started from a disc has the disc as its current folder, where nothing can be saved.
QString WritableStartFolder(const QString &preferred, QStandardPaths::StandardLocation kind);

} // namespace sys
