// Filling the four device and compressor choices from the catalogues.
#pragma once

#include <string>
#include <vector>

#include "capture/device_entry.h"

class Fl_Choice;

namespace orv {

// How a catalogue name becomes the text handed to Fl_Menu_::add.
enum class ItemTextRule {
    // Devices: the name shows as it is. Characters the menu would read as structure ('/', '\',
    // '&', a leading '_') are escaped, so every entry stays one item at its own index.
    kShowAsIs,
    // Compressors: every '/' becomes '\', which the menu reads as an escape of the next
    // character, so the name shows as one item without its slashes. The other structural
    // characters are escaped as for devices.
    kDropSlashes,
};

// The text to add for one catalogue name.
std::string MenuItemText(const std::string& name, ItemTextRule rule);

// Adds one item per entry, in catalogue order, so that item i is entry i.
void FillChoice(Fl_Choice* choice, const std::vector<DeviceEntry>& entries, ItemTextRule rule);

// The item to select: the last entry whose friendlyName contains preferred (case-sensitive),
// else 0; -1 for an empty catalogue.
int PreferredIndex(const std::vector<DeviceEntry>& entries, const std::string& preferred);

}  // namespace orv
