#pragma once

#include <QDateTime>
#include <QStringList>

#include <functional>

// Copying all the photos of a camera folder into the open examination, free of any window: what
// it reports goes through the message service.
struct BatchPhotoImport
{
    QString jcbh;      // the open examination; empty = none
    QString picDir;    // its image folder (not created here)
    QString sourceDir; // the camera's folder
    bool deleteOld = false;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Appends the copied file to the strip.
    std::function<void(const QString &target)> addThumbnail;
    // After each photo copied: how many of how many; lets the window paint.
    std::function<void(int done, int total)> progress;

    enum class Outcome { Refused, NoPhotos, Ran };
    struct Result
    {
        Outcome outcome = Outcome::Refused;
        int imported = 0;
    };
    // The whole command with its messages. Refused: no examination or no camera folder;
    // NoPhotos: the folder holds no JPEG (the screen stays open); Ran: the count was reported.
    Result run() const;
};

// The camera folder's JPEG files (any case of the extension, hidden ones too), sorted by name
// without case.
QStringList CameraFolderPhotos(const QString &folder);
