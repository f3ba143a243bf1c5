#pragma once

#include <QMargins>
#include <QPoint>
#include <QString>

class QDialog;
class QRect;
class QWidget;

// A dialog of fixed size with a title bar and a close box only: names it, sets its title, and
// fixes its size when it is first shown (FixSizeWhenShown).
void SetFixedDialogFrame(QDialog *dialog, const QString &objectName, const QString &title);

// Fixes a window at the size it has when it is first shown, the size its layout gave it: a
// window manager then offers neither resizing nor maximising.
void FixSizeWhenShown(QWidget *window);

namespace ui {

// On a dialog made of buttons, the key a caption underlines (its "&1", "&X") presses that button
// without Alt, as long as the focus is on no control that takes typed text. Alt with the key
// still works; a disabled or hidden button is not pressed.
void PressButtonsByPlainMnemonics(QWidget *dialog);

// The width a window needs for a window manager to show `title` whole in its title bar: the
// title in a bold face a little larger than the program's, with room for the window's icon and
// its three buttons.
int WholeTitleWidth(const QString &title);

// The frame a window manager draws round `window`: its own once it has been on screen, else
// the widest of the frames round the other windows on screen (it draws one program's windows
// alike), else none (no window manager).
QMargins FrameMargins(const QWidget *window);

// Moves `window` so that its whole frame is centred on `centre`, kept inside `area` where it
// fits. Before the window is first shown this is where the window manager puts it.
void CentreFrame(QWidget *window, const QPoint &centre, const QRect &area);

// From now on every dialog that is shown without a position of its own is centred over its
// parent window, or over the screen's work area when it has none, with its real frame. Qt's own
// placement guesses the frame: with none (no window manager) or with none at the sides (a
// maximised parent) it assumes a 40-pixel title bar and puts the dialog that far too high.
// Installed once per application; later calls do nothing.
void CentreDialogs();
// That dialog is centred over the screen's work area although it has a parent window.
void CentreOnDesktop(QDialog *dialog);
// That dialog is centred over `window`, which need not be its parent.
void CentreOver(QDialog *dialog, QWidget *window);

} // namespace ui
