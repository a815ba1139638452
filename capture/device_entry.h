// One device or codec of a catalogue, as the media layer lists it.
#pragma once

#include <string>
#include <vector>

#include "platform/media/media.h"

namespace orv {

struct DeviceEntry {
    std::string friendlyName;  // the name to show; empty when the device has none
    std::string devicePath;    // the system path of the device; empty when it has none
    // The listed device or codec itself, which binding makes a filter of; null in an entry
    // that names nothing.
    media::MemberHandle member;

    // The same name and path (two listings of unchanged devices compare equal).
    bool operator==(const DeviceEntry& other) const {
        return friendlyName == other.friendlyName && devicePath == other.devicePath;
    }
};

// Whether two entries name the same device: the same path where the first has one (a camera
// plugged back in is the same device again), else the same listed object. An entry that names
// nothing is no device.
bool SameDevice(const DeviceEntry& a, const DeviceEntry& b);

// The position of device's entry in catalogue (SameDevice); -1 when it is not there.
int CatalogueIndexOf(const std::vector<DeviceEntry>& catalogue, const DeviceEntry& device);

// The members of a category as the media layer lists them now, in its order.
std::vector<DeviceEntry> ListCatalogue(media::DeviceCategory category);

}  // namespace orv
