// The table of 256 keys the settings file is enciphered with. The table is build data
// (settings/key_table.txt, or the file named by the CMake setting ORV_SETTINGS_KEY_TABLE): a
// file can be read only by a program built with the table it was written with.
#pragma once

#include <string>

namespace orv {

constexpr int kSettingsKeyCount = 256;

// A copy of entry index (0 to 255) of the table: 16 ASCII decimal digits. Empty for an index
// outside the table.
std::string SettingsKey(int index);

}  // namespace orv
