/*
 * Names recordings, checks typed names, bounds the restart interval and scans a video folder for
 * the recording view's list. ListVideoFolder removes leftover scratch files and orphaned
 * compression marks, then sorts the folder's recordings into those to repair and those to queue
 * for compression again, leaving busy paths alone.
 */
#include "workstation/acquisition/RecordingFiles.h"

#include "platform/system/Files.h"
#include "platform/video/AviFiles.h"
#include "platform/video/CompressionQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString RecordingFileName(const QString &dir, const QString &name, const QDateTime &moment)
{
    const QString trimmed = name.trimmed();
    // A name of only spaces also falls back to the start moment, to the millisecond.
    const QString base = trimmed.isEmpty() ? moment.toString(QStringLiteral("yyyyMMddhhmmsszzz")) : trimmed;
    return QDir(dir).filePath(base + QStringLiteral(".avi"));
}

bool RecordingNameAllowed(const QString &name)
{
    const QString trimmed = name.trimmed();
    return !trimmed.contains(QLatin1Char('/')) && !trimmed.contains(QLatin1Char('\\'))
           && !trimmed.contains(QStringLiteral("..")) && !trimmed.contains(QChar(0));
}

int RecordTimeOutMinutes(int stored)
{
    // Example: 0 or 601 gives 20; 40 stays 40.
    return stored >= 1 && stored <= 600 ? stored : 20;
}

int RecordRestartIntervalMs(int minutes)
{
    // Example: the fallback 20 minutes gives 1,200,000 ms.
    return RecordTimeOutMinutes(minutes) * 60000;
}

VideoFolderListing ListVideoFolder(const QString &dir, const QStringList &busy)
{
    VideoFolderListing out;
    if (dir.isEmpty())
        return out;
    // Made absolute so they compare with the folder's absolute entry paths; empty entries are
    // dropped.
    QStringList busyPaths;
    for (const QString &file : busy)
        if (!file.isEmpty())
            busyPaths << QFileInfo(file).absoluteFilePath();
    const QDir folder(dir);
    out.removed << sys::RemoveStaleAtomicWriteTemps(dir);
    for (const QFileInfo &scratch : folder.entryInfoList({QStringLiteral("*.avi.part")}, QDir::Files)) {
        const QString path = scratch.absoluteFilePath();
        // Drops ".part" (5 characters): "a.avi.part" gives "a.avi"; the scratch file goes only
        // when that recording exists and is not busy.
        const QString recording = path.left(path.size() - 5);
        if (!busyPaths.contains(recording) && QFile::exists(recording) && QFile::remove(path))
            out.removed << scratch.fileName();
    }
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.avi")}, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        const QString path = file.absoluteFilePath();
        out.names.append(file.fileName());
        // A busy recording is still listed but its header is not read.
        if (busyPaths.contains(path))
            continue;
        const bool unfinished = video::AviIsUnfinished(path);
        if (unfinished)
            out.repair << path;
        // An unfinished, no longer raw recording keeps its mark.
        if (QFile::exists(video::CompressionMarkFile(path))) {
            if (video::AviVideoIsRaw(path))
                out.compress << path;
            else if (!unfinished)
                video::RemoveCompressionMark(path); // compressed, then cut off before the mark went
        }
    }
    // The mark name of an empty path serves as the suffix of every mark file.
    const QString markSuffix = video::CompressionMarkFile(QString());
    for (const QFileInfo &mark : folder.entryInfoList({QLatin1Char('*') + markSuffix}, QDir::Files | QDir::Hidden)) {
        const QString path = mark.absoluteFilePath();
        if (!QFile::exists(path.left(path.size() - markSuffix.size())))
            QFile::remove(path);
    }
    return out;
}

VideoFolderListing ListVideoFolder(const QString &dir, const QString &skip)
{
    // An empty `skip` adds no busy path, since empty entries are ignored.
    return ListVideoFolder(dir, QStringList{skip});
}
