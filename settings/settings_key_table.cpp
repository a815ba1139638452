#include "settings/settings_key_table.h"

namespace orv {

// Defined by the source that the build generates from the key table file.
extern const char kSettingsKeyTable[kSettingsKeyCount][17];

std::string SettingsKey(int index) {
    if (index < 0 || index >= kSettingsKeyCount) {
        return std::string();
    }
    return std::string(kSettingsKeyTable[index], 16);
}

}  // namespace orv
