#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace video {

// How a rewrite of a whole file (a repair, a compression) is watched. A rewrite of a long raw
// recording reads gigabytes, so it has no time limit of its own unless one is asked for: it ends
// when the file is done, when it is cancelled, or when nothing has moved for a minute (a stuck
// pipeline). Whatever ends it early, the file stays as it was.
struct RewriteControl
{
    // Called on the rewriting thread: 0..100 as the pictures go through, -1 while that cannot be
    // known.
    std::function<void(int percent)> progress;
    // Set from any thread to stop.
    const std::atomic<bool> *cancel = nullptr;
    // Milliseconds the whole rewrite may take; 0: as long as it moves.
    qint64 timeLimitMs = 0;
};

// True when the file is an AVI whose writer never finished it (its sizes were never filled in,
// as after a crash or a power cut).
bool AviIsUnfinished(const QString &path);
// True when the AVI file (finished or not) holds a sound stream.
bool AviHasAudio(const QString &path);
// True when the AVI file's pictures are stored uncompressed (as a recording is before its
// compression after recording).
bool AviVideoIsRaw(const QString &path);
// Rewrites an unfinished AVI with its index and sizes, keeping every whole frame written; the
// file is replaced only when the rewrite succeeds. False, with the reason, otherwise.
bool RepairAvi(const QString &path, QString *error = nullptr, const RewriteControl &control = {});
// Compresses the pictures of a finished AVI through `encoder` (pipeline text), keeping its sound
// as it is. The compressed file is written beside it and takes its place, under the same name,
// only once it is complete, on disk, and plays for as long as the original; until then, and
// whenever anything fails, the original stays. False, with the reason, otherwise.
bool CompressAvi(const QString &path, const QString &encoder, QString *error = nullptr,
                 const RewriteControl &control = {});
// The scratch file a rewrite of `path` writes before it takes the file's place.
QString RewriteScratchFile(const QString &path);
// The length of a media file in milliseconds as a player reads it; -1 when it cannot be read.
qint64 MediaDurationMs(const QString &path);

} // namespace video
