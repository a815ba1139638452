#include "app/devices/device_lists.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>

#include <utility>

namespace orv {
namespace {

// The copy the compressor rule works on holds 255 characters and a terminator.
constexpr size_t kCompressorNameLimit = 255;

}  // namespace

std::string MenuItemText(const std::string& name, ItemTextRule rule) {
    std::string source = name;
    if (rule == ItemTextRule::kDropSlashes && source.size() > kCompressorNameLimit) {
        source.resize(kCompressorNameLimit);
    }
    std::string text;
    text.reserve(source.size() * 2);
    for (char c : source) {
        if (rule == ItemTextRule::kDropSlashes && c == '/') {
            continue;
        }
        text += c;
        if (c == '&') {
            text += '&';
        }
    }
    return text;
}

// Fl_Menu_::add parses its text ('/', '|', '\', a leading '_') and replaces an item of the same
// text instead of adding one. Each item is therefore added under a text of its own and then
// given its real text with replace(), which stores the text as it is.
void FillChoice(Fl_Choice* choice, const std::vector<DeviceEntry>& entries, ItemTextRule rule) {
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string placeholder = "item" + std::to_string(choice->size()) + "-" + std::to_string(i);
        int index = choice->add(placeholder.c_str(), 0, nullptr, nullptr, 0);
        choice->replace(index, MenuItemText(entries[i].friendlyName, rule).c_str());
    }
}

void RefillDeviceChoice(Fl_Choice* choice, ShownDevices* shown, std::vector<DeviceEntry> entries) {
    DeviceEntry selected = SelectedEntry(choice, *shown);
    if (selected.member != nullptr) {
        shown->chosen = std::move(selected);
    }
    choice->clear();
    FillChoice(choice, entries, ItemTextRule::kShowAsIs);
    shown->items = std::move(entries);
    choice->value(ItemToSelect(shown->items, shown->chosen));
    choice->redraw();
}

// An open menu grabs the events for as long as it is shown.
bool DeviceListsBusy() {
    return Fl::grab() != nullptr;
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
