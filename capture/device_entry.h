// One device or codec of a catalogue, as the media layer lists it.
#pragma once

#include <string>

namespace orv {

struct DeviceEntry {
    std::string friendlyName;  // the name to show; empty when the device has none
    std::string devicePath;    // the system path of the device; empty when it has none

    bool operator==(const DeviceEntry& other) const {
        return friendlyName == other.friendlyName && devicePath == other.devicePath;
    }
};

}  // namespace orv
