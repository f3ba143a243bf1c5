#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The recording's file: `dir` + "/" + the trimmed name + ".avi", or the start moment as
// yyyyMMddhhmmsszzz when the name is empty.
QString RecordingFileName(const QString &dir, const QString &name, const QDateTime &moment);
// A typed name must stay a plain file name in the video folder.
bool RecordingNameAllowed(const QString &name);
// The restart interval in milliseconds; a limit of no minutes or fewer counts as 20.
int RecordRestartIntervalMs(int minutes);

struct VideoFolderListing
{
    QStringList names;    // file names of the folder's recordings, by name
    QStringList repaired; // unfinished recordings rewritten so that they play
    QStringList broken;   // unfinished recordings that could not be rewritten (still listed)
};
// The recordings of a video folder; an unfinished one (a recording cut short by a crash) is
// rewritten with its index first, except `skip` (the file being recorded now).
VideoFolderListing ListVideoFolder(const QString &dir, const QString &skip = QString());
