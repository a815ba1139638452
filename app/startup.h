#pragma once

namespace orv {

// The whole life of the program on the user-interface thread: takes the device inventory,
// restores the folders, builds the windows, opens the first camera and runs the event loop.
// Returns the process exit code: 0 after "No Camera"; the event loop normally never returns,
// since closing the control window ends the process.
int RunProgram();

}  // namespace orv
