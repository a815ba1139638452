// What the "Video Device" and "Audio Device" choices show: item i of a choice shows, and binds,
// entry i of its list. The lists follow the devices as they come and go; the item a choice
// selects stays on the same device. User-interface thread only.
#pragma once

#include <vector>

#include "capture/device_entry.h"

class Fl_Choice;

namespace orv {

struct ShownDevices {
    std::vector<DeviceEntry> items;  // what the choice's items show, in their order
    // The device the user chose last. While it is unplugged the choice selects no item; it is
    // selected again when it comes back. Names nothing before a first choice.
    DeviceEntry chosen;
};

ShownDevices& ShownVideoDevices();
ShownDevices& ShownAudioDevices();

// The entry the choice's selected item shows; one that names nothing when no item is selected.
DeviceEntry SelectedEntry(const Fl_Choice* choice, const ShownDevices& shown);
DeviceEntry SelectedVideoDevice();
DeviceEntry SelectedAudioDevice();

// The item to select in a new list: the chosen device's entry, none (-1) while it is not
// listed; when nothing was chosen yet, the first entry (-1 for an empty list).
int ItemToSelect(const std::vector<DeviceEntry>& items, const DeviceEntry& chosen);

}  // namespace orv
