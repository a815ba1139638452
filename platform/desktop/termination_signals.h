// The signals that ask a desktop program to end (SIGTERM when the session ends, SIGINT for
// Ctrl-C in a terminal, SIGHUP when the terminal goes), handed to the event loop.
#pragma once

namespace orv::desktop {

// From now on SIGTERM, SIGINT and SIGHUP no longer end the process at once: the signal handler
// only writes to a pipe that the toolkit's event loop watches, and the loop then calls
// onSignal on the user-interface thread, between callbacks. While a message box is open the
// call waits: the box is closed as its OK button would close it, and onSignal runs once the
// callback that showed it has returned (a callback may open further boxes; each is closed the
// same way). onSignal runs at most once. User-interface thread; call once, after Fl::lock.
void CallOnTerminationSignal(void (*onSignal)());

}  // namespace orv::desktop
