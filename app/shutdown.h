#pragma once

namespace orv {

// Everything the program does before it ends: the folders are written to the settings file
// (and put on the disk), a running recording is completed, the camera is stopped and
// destroyed, the device watch ends, and the files still being flushed are waited for. A
// settings file that cannot be written is reported to the user. Each step after the settings
// file has a bound, so a device or disk that does not answer cannot keep the program from
// ending. User-interface thread; called once.
void ShutDown();

}  // namespace orv
