// The settings of a filter that a user can change: a camera's own controls (brightness,
// contrast, exposure, white balance, power-line frequency...) as its driver reports them, or
// the writable properties of any other element (an encoder's quality, for instance). A filter
// with settings "has pages".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/graph/handles.h"

namespace orv::media {

enum class SettingKind {
    Integer,  // a whole number within minimum..maximum, in steps of step
    Real,     // a number within minimum..maximum
    Boolean,  // 0 or 1
    Choice,   // one of choices, by its value
    Text,
    Button,  // an action: each write runs it (a camera's "Do White Balance"); holds no value
};

struct SettingChoice {
    std::string label;
    int64_t value = 0;
};

// A value of a setting: number for every kind but Text, text for Text.
struct SettingValue {
    double number = 0.0;
    std::string text;
};

struct Setting {
    std::string name;   // the property's or control's own name, stable between runs
    std::string label;  // what the user reads
    SettingKind kind = SettingKind::Integer;
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 1.0;
    SettingValue defaultValue;
    std::vector<SettingChoice> choices;  // Choice only, in the order the filter gives them
    uint32_t controlId = 0;              // the driver's control id; 0 for an element property
};

// The settings of one filter. It holds the filter (and, for a camera, its device), so the
// filter lives at least as long as this object. Any one thread at a time; hand it over between
// threads under a lock.
class FilterSettings {
  public:
    virtual ~FilterSettings() = default;

    // The settings of filter; null when there is no filter or it has no settings.
    // A camera whose device node answers as a V4L2 device gives the driver's user controls; any
    // other filter gives its writable properties that its current state allows to change (all
    // of them while it runs in no graph).
    static std::unique_ptr<FilterSettings> Open(const Filter& filter);

    // The filter's display name (the device's or the encoder's); may be empty.
    const std::string& FilterName() const { return filterName_; }
    const std::vector<Setting>& Settings() const { return settings_; }

    // The setting's value now; false when the filter does not answer. A Button reads 0.
    virtual bool Read(size_t index, SettingValue* value) const = 0;
    // Whether the filter heeds the setting now: false while another setting governs it (a
    // camera's gain while its automatic gain is on) or the driver holds it; such a setting
    // still takes writes but they change nothing for now. It can change with any write.
    virtual bool Active(size_t) const { return true; }
    // Gives the live filter the value at once (limited to the setting's range). A compressor
    // bound from the catalogue keeps it: every later bind of that compressor gets it too, for
    // the rest of the process. False when the filter refuses it.
    virtual bool Write(size_t index, const SettingValue& value) = 0;

    // Writes every setting's default (Buttons are not pressed); true when all were taken.
    bool ResetToDefaults();

  protected:
    FilterSettings(std::string filterName, std::vector<Setting> settings)
        : filterName_(std::move(filterName)), settings_(std::move(settings)) {}

  private:
    std::string filterName_;
    std::vector<Setting> settings_;
};

}  // namespace orv::media
