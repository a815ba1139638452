#include "app/device_lists.h"

#include <FL/Fl_Choice.H>

namespace orv {
namespace {

// The copy the compressor rule works on holds 255 characters and a terminator.
constexpr size_t kCompressorNameLimit = 255;

bool IsMenuStructure(char c) {
    return c == '\\' || c == '/' || c == '_';
}

}  // namespace

std::string MenuItemText(const std::string& name, ItemTextRule rule) {
    std::string source = name;
    if (rule == ItemTextRule::kDropSlashes && source.size() > kCompressorNameLimit) {
        source.resize(kCompressorNameLimit);
    }
    std::string text;
    text.reserve(source.size() * 2);
    for (size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (rule == ItemTextRule::kDropSlashes && c == '/') {
            if (i + 1 < source.size()) {
                text += '\\';  // escapes the next character, so the slash itself vanishes
            }
            continue;
        }
        if (c == '&') {
            text += "&&";
            continue;
        }
        if (IsMenuStructure(c)) {
            text += '\\';
        }
        text += c;
    }
    return text;
}

void FillChoice(Fl_Choice* choice, const std::vector<DeviceEntry>& entries, ItemTextRule rule) {
    for (const DeviceEntry& entry : entries) {
        // The five-argument form does not split the text at '|' as the one-text form would.
        choice->add(MenuItemText(entry.friendlyName, rule).c_str(), 0, nullptr, nullptr, 0);
    }
}

int PreferredIndex(const std::vector<DeviceEntry>& entries, const std::string& preferred) {
    if (entries.empty()) {
        return -1;
    }
    int selected = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].friendlyName.find(preferred) != std::string::npos) {
            selected = static_cast<int>(i);
        }
    }
    return selected;
}

}  // namespace orv
