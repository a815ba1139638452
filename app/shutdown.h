#pragma once

namespace orv {

// Everything the program does before it ends: a running recording is completed, the camera is
// stopped and destroyed, and the folders are written to the settings file. A settings file that
// cannot be written is reported to the user. User-interface thread; called once.
void ShutDown();

}  // namespace orv
