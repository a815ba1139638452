// Keeping "Video Device" and "Audio Device" up to date while cameras and microphones are
// plugged in and out. User-interface thread.
#pragma once

#include <vector>

#include "capture/device_entry.h"

namespace orv {

// Starts watching the devices, before the first listing of start-up. Changes noticed before
// ShowStartupDeviceLists are shown right after it.
void StartDeviceListWatch();

// Shows the lists of start-up in the two device choices, each with its first item selected;
// from now on the lists follow the devices, refilled within a moment of each change.
void ShowStartupDeviceLists(std::vector<DeviceEntry> videoDevices,
                            std::vector<DeviceEntry> audioDevices);

// Ends the watch, waiting at most 2 s for the device providers to stop; the choices stay as
// they are.
void StopDeviceListWatch();

}  // namespace orv
