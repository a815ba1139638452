// Filling the four device and compressor choices from the catalogues.
#pragma once

#include <string>
#include <vector>

#include "actions/devices/device_choices.h"
#include "capture/device_entry.h"

class Fl_Choice;

namespace orv {

// How a catalogue name is shown as a menu item.
enum class ItemTextRule {
    // Devices: the name shows as it is.
    kShowAsIs,
    // Compressors: the name, cut to 255 characters, shows without its slashes (a slash would
    // make a submenu of the item).
    kDropSlashes,
};

// The item text for one catalogue name, as Fl_Menu_Item stores it ('&' doubled, so that it
// shows instead of marking a shortcut).
std::string MenuItemText(const std::string& name, ItemTextRule rule);

// Adds one item per entry, in catalogue order, so that item i is entry i, also when two
// entries have the same name.
void FillChoice(Fl_Choice* choice, const std::vector<DeviceEntry>& entries, ItemTextRule rule);

// Shows entries in a device choice instead of what it showed, selecting the same device as
// before (ShownDevices, ItemToSelect): the item the user selected becomes the chosen device
// first. Not while a menu is open (it holds the items); see DeviceListsBusy.
void RefillDeviceChoice(Fl_Choice* choice, ShownDevices* shown, std::vector<DeviceEntry> entries);

// Whether a menu is open now, so that its items must stay as they are.
bool DeviceListsBusy();

// The item to select: the last entry whose friendlyName contains preferred (case-sensitive),
// else 0; -1 for an empty catalogue.
int PreferredIndex(const std::vector<DeviceEntry>& entries, const std::string& preferred);

}  // namespace orv
