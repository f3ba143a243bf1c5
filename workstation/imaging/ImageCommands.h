#pragma once

#include <QDateTime>
#include <QSize>
#include <QStringList>

#include <functional>

// The strip's commands on files, free of any window: what they ask, which files they touch and
// what they report go through the message service.

// The question asked before deleting n selected images.
QString DeleteImagesQuestion(int n);
// Deletes the files that exist; returns those that could not be deleted (they still exist).
QStringList DeleteImageFiles(const QStringList &paths);
// The message listing files that could not be deleted (and whose thumbnails stay).
QString UndeletedImagesMessage(const QStringList &paths);

// The size of the hover preview for a picture of the given size: 640 x 480 for a picture wider
// than 640 pixels, otherwise the picture's own size.
QSize PreviewPanelSize(QSize picture);

// Import of image files into the open examination's folder.
struct ImageImport
{
    QString jcbh;   // the open examination; empty = none
    QString picDir; // its image folder
    QString root;   // the image root: a missing image folder is made only inside it
    // Asks the user for the files (empty = cancelled).
    std::function<QStringList()> chooseFiles;
    // The clock giving the time stamp of each target name.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Adds the copied file to the strip; false when that failed.
    std::function<bool(const QString &target)> addThumbnail;

    // Runs the whole command with its messages; returns the number of images imported.
    int run() const;
};

// The name an imported file gets: time stamp, counter, ".jpg".
QString ImportTargetName(const QDateTime &now, int counter);
