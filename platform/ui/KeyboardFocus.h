#pragma once

class QWidget;

namespace ui {

// The window takes the keyboard each time it shows, and takes it back when a window of the
// program that held it closes and leaves the keyboard with none. A window manager gives a newly
// shown window the focus, and gives it back to the window below when one closes; without one (a
// bare X server, as a kiosk or a disc's viewer may run on) nothing does, and the window would
// take no keys, not even its function keys, until clicked. So the program asks for the focus
// itself, as the window manager would give it: to a dialog still running when one over it
// closes, else to the closed window's parent, else to the latest of these windows on screen.
void TakeKeyboardWhenShown(QWidget *window);

} // namespace ui
