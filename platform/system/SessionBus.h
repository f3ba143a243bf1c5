#pragma once

namespace sys {

// Opens the desktop's session bus on a worker thread. The first window a program shows makes Qt's
// accessibility layer connect to that bus, and the connection is made while the window's thread
// waits; without a running bus the connection library even tries to start one (a child process)
// before it gives up. Called once the application object exists, the connection is made beside
// the program's other start-up work, and the window finds it made (or known to be missing).
void ConnectSessionBusInBackground();

} // namespace sys
