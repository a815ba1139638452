/*
 * Keeps one list per device choice for the life of the program and turns a selected item back into
 * its device by using the item number as an index into that list.
 */
#include "actions/devices/device_choices.h"

#include <FL/Fl_Choice.H>

#include "state/app_globals.h"

namespace orv {

ShownDevices& ShownVideoDevices() {
    static ShownDevices shown;
    return shown;
}

ShownDevices& ShownAudioDevices() {
    static ShownDevices shown;
    return shown;
}

DeviceEntry SelectedEntry(const Fl_Choice* choice, const ShownDevices& shown) {
    // FLTK gives -1 when no item is selected; a missing choice is treated the same way, so both
    // return an empty entry.
    const int item = choice != nullptr ? choice->value() : -1;
    if (item < 0 || static_cast<size_t>(item) >= shown.items.size()) {
        return {};
    }
    return shown.items[static_cast<size_t>(item)];
}

DeviceEntry SelectedVideoDevice() {
    return SelectedEntry(App().videoDeviceChoice, ShownVideoDevices());
}

DeviceEntry SelectedAudioDevice() {
    return SelectedEntry(App().audioDeviceChoice, ShownAudioDevices());
}

int ItemToSelect(const std::vector<DeviceEntry>& items, const DeviceEntry& chosen) {
    if (chosen.member == nullptr) {
        return items.empty() ? -1 : 0;
    }
    return CatalogueIndexOf(items, chosen);
}

}  // namespace orv
