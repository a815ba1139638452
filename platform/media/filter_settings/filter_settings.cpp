#include "platform/media/filter_settings/filter_settings.h"

#include "platform/media/filter_settings/element_properties.h"
#include "platform/media/filter_settings/v4l2_controls.h"
#include "platform/media/graph/filter.h"

namespace orv::media {

std::unique_ptr<FilterSettings> FilterSettings::Open(const Filter& filter) {
    if (filter == nullptr) {
        return nullptr;
    }
    if (!filter->DevicePath().empty()) {
        // The node's controls act on the device whatever element streams from it; the filter
        // is held so that the device stays the one this filter opened.
        std::unique_ptr<FilterSettings> controls =
            OpenV4l2Node(filter->DevicePath(), filter->FriendlyName(), filter);
        if (controls != nullptr) {
            return controls;
        }
    }
    return OpenElementProperties(filter);
}

bool FilterSettings::ResetToDefaults() {
    bool allTaken = true;
    for (size_t i = 0; i < settings_.size(); ++i) {
        if (settings_[i].kind == SettingKind::Button) {
            continue;
        }
        allTaken = Write(i, settings_[i].defaultValue) && allTaken;
    }
    return allTaken;
}

}  // namespace orv::media
