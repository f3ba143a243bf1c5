#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace sys {

// Writes `bytes` as the file `path` so that the name holds either the old file whole or the new
// one whole, whenever the machine stops: the bytes go to a temporary file beside it (same folder,
// so the rename stays on one file system), reach the disk, are renamed over the name in one step,
// and the folder's new entry reaches the disk too. The file is made with `mode` (owner-only unless
// asked otherwise) before it gets its name. With replace false an existing file is never replaced:
// the call fails with *exists set; as nothing old is at stake then, the new file and its folder
// are flushed to the disk right after the rename, on a thread of their own, so that the caller (a
// capture) does not wait for the disk. False with the reason in *error on any failure; the temporary
// file is removed then and an old file stays as it was.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         bool replace = true, bool *exists = nullptr, unsigned mode = 0600);

// Whether a file name is one of WriteFileAtomically's temporary names (".<name>.XXXXXX", six
// letters or digits, then the mark "~atomic-write" that only these names carry): what a write cut
// off by a crash leaves beside its target. Never a file of its own: copies and listings pass over
// them.
bool IsAtomicWriteTemp(const QString &fileName);

// Removes from a folder the temporary files of WriteFileAtomically that a crash left behind:
// those last written before this run of the program began (a write of this run may still be
// going on). Returns the names removed.
QStringList RemoveStaleAtomicWriteTemps(const QString &folder);

// The points of WriteFileAtomically between its disk operations. A test hook sees each one and
// finds on the disk what a crash there would leave.
enum class AtomicWriteStep {
    TemporaryWritten, // the new bytes are under the temporary name (on the disk when replacing)
    Renamed,          // the name holds the new file; the folder is not yet flushed
    Done,             // the folder's entry is on the disk (replacing; a new name's flush follows
                      // on another thread and reports no step)
};
using AtomicWriteHook = std::function<void(const QString &path, AtomicWriteStep step)>;
// An empty hook removes it.
void SetAtomicWriteHook(AtomicWriteHook hook);

// The file's data on the disk (fsync), e.g. before a rename puts it in another's place.
bool FlushToDisk(const QString &path);

// Makes `path` an empty file readable by its owner only (0600), whatever the umask and whatever
// mode a file there had: for a file that another library then writes by its name (a recording),
// which would otherwise be made with the umask's permissions.
bool PrepareOwnerOnlyFile(const QString &path);

} // namespace sys
