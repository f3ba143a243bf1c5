#pragma once

#include <QString>

class QWidget;

namespace ui {

// A desktop groups a program's windows, and names the group on its task bar, by the class each
// window states. From now on every window states the application's name as it is when the
// window is first shown, so that windows shown after the program names itself carry that name
// (the window system would otherwise keep the name the first window had). Installed once per
// application; later calls do nothing. Only an X11 window system holds such a class.
void KeepWindowClassWithApplicationName();

// The class `window` states to the window system; empty where there is none.
QString WindowClassOf(const QWidget *window);

} // namespace ui
