#pragma once

namespace sys {

// Makes the signals that ask a program to end (SIGTERM from a logout or `kill`, SIGHUP when its
// terminal goes, SIGINT from Ctrl+C) end the application's event loops instead of the process at
// once, so that the program leaves as after its last window closed: every object on main's stack
// is destroyed and removes what it keeps on disk. The handler only writes the signal's number to
// a pipe that the event loop watches; a second signal of the same kind ends the process as the
// system's default would. Called once, after the application object exists. The program's exit
// code is then 128 + the signal's number.
void ExitOnTerminationSignals();

} // namespace sys
