#pragma once

#include <QStringList>

#include <functional>

class QWidget;
class TFrmImgPosFlag;
namespace sql {
class Database;
}

// The strip's two position-mark commands, for either program: marking the selected images on a
// marker picture and clearing their marks. Messages go through the message service; a database
// error is shown and ends the command.
struct PositionMarkCommands
{
    sql::Database *db = nullptr; // the main connection; the commands do nothing without it
    QString jcbh;                // the open examination
    QStringList selected;        // full paths of the selected images, in the order of selection
    QString markerFolder;
    bool showOnly = false; // the viewer: the screen only shows a mark and nothing is stored
    QWidget *parent = nullptr;
    // Shows the screen modally and returns its result (a test answers in its place).
    std::function<int(TFrmImgPosFlag &)> exec;
    // Called after marks were stored: the strip drops its selection.
    std::function<void()> deselectAll;

    // The mark command: opens the screen on the first selected image (with its stored mark drawn)
    // and stores the chosen mark for the first or for every selected image.
    void mark() const;
    // Clears the marks of the selected images; more than one is confirmed first. The selection
    // is kept.
    void clear() const;
};
