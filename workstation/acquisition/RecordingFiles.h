#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The recording's file: `dir` + "/" + the trimmed name + ".avi", or the start moment as
// yyyyMMddhhmmsszzz when the name is empty.
QString RecordingFileName(const QString &dir, const QString &name, const QDateTime &moment);
// A typed name must stay a plain file name in the video folder.
bool RecordingNameAllowed(const QString &name);
// The length of one part of a long recording, from the stored minutes: 1 to 600 (ten hours) as
// stored, anything else 20. The settings screen offers 5 to 40, but a stored value outside that
// is still meant as minutes; only what no recording could use falls back.
int RecordTimeOutMinutes(int stored);
// The restart interval in milliseconds for that many minutes (bounded as above).
int RecordRestartIntervalMs(int minutes);

struct VideoFolderListing
{
    QStringList names;    // file names of the folder's recordings, by name
    // Unfinished recordings (cut off by a crash), full paths: listed as they are, to be repaired
    // off the window's thread (a long one takes minutes to rewrite).
    QStringList repair;
    QStringList removed;  // scratch files that a repair or compression cut short left behind
    // Raw recordings whose compression after recording was waiting or running when the program
    // ended (their marks say so): full paths, to be queued again (after its repair, for one that
    // is also to be repaired).
    QStringList compress;
};
// The recordings of a video folder. The scratch file of a rewrite cut short is removed (its
// recording is whole beside it), except for the files in `busy` (being recorded, repaired or
// compressed now), which are left alone. A mark for compression whose recording is gone or
// compressed already is removed. Reads only the files' headers: nothing is rewritten here.
VideoFolderListing ListVideoFolder(const QString &dir, const QStringList &busy);
VideoFolderListing ListVideoFolder(const QString &dir, const QString &skip = QString());
