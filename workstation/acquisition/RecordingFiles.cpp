#include "workstation/acquisition/RecordingFiles.h"

#include "platform/video/Recorder.h"

#include <QDir>
#include <QFileInfo>

QString RecordingFileName(const QString &dir, const QString &name, const QDateTime &moment)
{
    const QString trimmed = name.trimmed();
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
    return stored >= 1 && stored <= 600 ? stored : 20;
}

int RecordRestartIntervalMs(int minutes)
{
    return RecordTimeOutMinutes(minutes) * 60000;
}

VideoFolderListing ListVideoFolder(const QString &dir, const QString &skip)
{
    VideoFolderListing out;
    if (dir.isEmpty())
        return out;
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.avi")}, QDir::Files,
                                                         QDir::Name | QDir::IgnoreCase);
    const QString skipped = skip.isEmpty() ? QString() : QFileInfo(skip).absoluteFilePath();
    for (const QFileInfo &file : files) {
        const QString path = file.absoluteFilePath();
        if (path != skipped && video::AviIsUnfinished(path))
            (video::RepairAvi(path) ? out.repaired : out.broken).append(file.fileName());
        out.names.append(file.fileName());
    }
    return out;
}
