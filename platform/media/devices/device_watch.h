// Watching the system's cameras and microphones come and go while the program runs.
#pragma once

#include <chrono>
#include <functional>

namespace orv::media {

// Told that a video or audio input device came or went. Runs on the framework's thread that
// noticed the change, never on the thread that started the watch: it must return quickly,
// touch no widget and call none of the functions below. What changed is read afterwards with
// ListDevices.
using DevicesChanged = std::function<void()>;

// Starts one device monitor on the video and audio inputs, for the rest of the process or
// until StopWatchingDevices, and calls changed each time one of them comes or goes. While it
// runs, ListDevices gives the devices as the monitor knows them now. True when the watch runs;
// false when a watch runs already or no device provider can watch (the system is then probed
// at each listing, and nothing tells of changes).
bool WatchDevices(DevicesChanged changed);

// Ends the watch: once it returns, changed is not running and is never called again. The
// device providers stop on a thread of their own, waited for up to limit: one that does not
// stop in time (a sound server that does not answer) is left stopping, and the program may
// end meanwhile. True when the providers have stopped; harmless (and true) when no watch runs.
bool StopWatchingDevices(std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace orv::media
