#pragma once

struct xcb_connection_t;

namespace ui {

// The program's connection to an X11 window system; null on any other.
xcb_connection_t *X11Connection();

// False on an X11 window system that no window manager runs on: there a window's maximised,
// full-screen and minimised states change nothing on screen (the program must give the window
// its place itself, and a minimised window could never be brought back). True elsewhere, where
// the platform carries out those states.
bool WindowManagerRunning();

} // namespace ui
