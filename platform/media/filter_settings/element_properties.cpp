/*
 * Presents a GStreamer element's GObject properties as settings that a user can read and write.
 * OpenElementProperties picks the suitable properties once, by their flags and the element's state
 * at that moment, and describes each one's type, range and default. The resulting object then
 * finds a property again by the name stored at the setting's index. Numbers of every type travel
 * as double, so each read and write converts through a GValue of the property's own type. A write
 * to a filter that has a kept-settings key is also recorded under that key.
 */
#include "platform/media/filter_settings/element_properties.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/media/filter_settings/kept_settings.h"
#include "platform/media/graph/filter_impl.h"

namespace orv::media {
namespace {

// Whether a property may change in the element's current state. An element in no running
// graph (state NULL) takes any writable property; a running one only those it marks
// changeable in that state (GST_PARAM_MUTABLE_PLAYING implies PAUSED, which implies READY).
bool ChangeableInState(const GParamSpec* param, GstState state) {
    GParamFlags flags = param->flags;
    const bool playing = (flags & GST_PARAM_MUTABLE_PLAYING) != 0;
    // Each level includes the one before it: a property marked only for PAUSED may change in
    // PAUSED and READY, but not in PLAYING.
    const bool paused = playing || (flags & GST_PARAM_MUTABLE_PAUSED) != 0;
    const bool ready = paused || (flags & GST_PARAM_MUTABLE_READY) != 0;
    switch (state) {
        case GST_STATE_PLAYING:
            return playing;
        case GST_STATE_PAUSED:
            return paused;
        case GST_STATE_READY:
            return ready;
        default:
            return true;
    }
}

// Decides whether a property is offered at all: it must be readable and writable, still settable
// after construction, not deprecated, declared by the element's own classes and changeable in the
// given state.
bool IsUserSetting(const GParamSpec* param, GstState state) {
    constexpr int kReadWrite = G_PARAM_READABLE | G_PARAM_WRITABLE;
    // Comparing with the whole mask demands both flags; a plain non-zero test would let a
    // read-only property through.
    const bool readWrite = (param->flags & kReadWrite) == kReadWrite;
    const bool left = (param->flags & (G_PARAM_CONSTRUCT_ONLY | G_PARAM_DEPRECATED)) != 0;
    // "name" and "parent" belong to every object of the framework, not to this element.
    const bool elementsOwn =
        param->owner_type != GST_TYPE_OBJECT && param->owner_type != G_TYPE_OBJECT;
    return readWrite && !left && elementsOwn && ChangeableInState(param, state);
}

template <typename ParamType>
void TakeRange(const GParamSpec* param, Setting* setting) {
    // ParamType must be the spec structure of the property's fundamental type, because the cast
    // reads minimum and maximum at that structure's offsets. 64-bit limits may be rounded in the
    // double: the largest gint64, 2^63 - 1, becomes 2^63.
    const auto* typed = reinterpret_cast<const ParamType*>(param);
    setting->minimum = static_cast<double>(typed->minimum);
    setting->maximum = static_cast<double>(typed->maximum);
}

void DescribeEnum(const GParamSpec* param, Setting* setting) {
    // The range stays 0 to 0 for a choice; the values allowed are those in choices, which need be
    // neither consecutive nor start at 0.
    setting->kind = SettingKind::Choice;
    GEnumClass* enumClass = G_PARAM_SPEC_ENUM(param)->enum_class;
    for (guint i = 0; i < enumClass->n_values; ++i) {
        const GEnumValue& value = enumClass->values[i];
        setting->choices.push_back(SettingChoice{value.value_nick, value.value});
    }
}

// Fills kind and range; false for a type the frame has no control for.
bool DescribeType(const GParamSpec* param, Setting* setting) {
    // Holds for the six whole-number types; the other cases replace it.
    setting->kind = SettingKind::Integer;
    // Each enumeration is registered as a type of its own, so the switch looks at the fundamental
    // type to catch them all.
    switch (G_TYPE_FUNDAMENTAL(param->value_type)) {
        case G_TYPE_INT:
            TakeRange<GParamSpecInt>(param, setting);
            return true;
        case G_TYPE_UINT:
            TakeRange<GParamSpecUInt>(param, setting);
            return true;
        case G_TYPE_LONG:
            TakeRange<GParamSpecLong>(param, setting);
            return true;
        case G_TYPE_ULONG:
            TakeRange<GParamSpecULong>(param, setting);
            return true;
        case G_TYPE_INT64:
            TakeRange<GParamSpecInt64>(param, setting);
            return true;
        case G_TYPE_UINT64:
            TakeRange<GParamSpecUInt64>(param, setting);
            return true;
        case G_TYPE_FLOAT:
            setting->kind = SettingKind::Real;
            TakeRange<GParamSpecFloat>(param, setting);
            return true;
        case G_TYPE_DOUBLE:
            setting->kind = SettingKind::Real;
            TakeRange<GParamSpecDouble>(param, setting);
            return true;
        case G_TYPE_BOOLEAN:
            setting->kind = SettingKind::Boolean;
            // The minimum is already 0 from the Setting's own default.
            setting->maximum = 1;
            return true;
        case G_TYPE_ENUM:
            DescribeEnum(param, setting);
            return true;
        case G_TYPE_STRING:
            setting->kind = SettingKind::Text;
            return true;
        default:
            return false;
    }
}

// Reads a GValue into number or text by its fundamental type; a type without a case leaves 0 and
// an empty text. Whole numbers beyond 2^53 may lose their last digits: 9007199254740993 becomes
// 9007199254740992.
SettingValue ToSettingValue(const GValue* value) {
    SettingValue result;
    switch (G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(value))) {
        case G_TYPE_INT:
            result.number = g_value_get_int(value);
            break;
        case G_TYPE_UINT:
            result.number = g_value_get_uint(value);
            break;
        case G_TYPE_LONG:
            result.number = static_cast<double>(g_value_get_long(value));
            break;
        case G_TYPE_ULONG:
            result.number = static_cast<double>(g_value_get_ulong(value));
            break;
        case G_TYPE_INT64:
            result.number = static_cast<double>(g_value_get_int64(value));
            break;
        case G_TYPE_UINT64:
            result.number = static_cast<double>(g_value_get_uint64(value));
            break;
        case G_TYPE_FLOAT:
            result.number = g_value_get_float(value);
            break;
        case G_TYPE_DOUBLE:
            result.number = g_value_get_double(value);
            break;
        case G_TYPE_BOOLEAN:
            result.number = g_value_get_boolean(value) ? 1 : 0;
            break;
        case G_TYPE_ENUM:
            result.number = g_value_get_enum(value);
            break;
        case G_TYPE_STRING:
            // A string property may hold null, which is shown as empty text.
            result.text = g_value_get_string(value) != nullptr ? g_value_get_string(value) : "";
            break;
        default:
            break;
    }
    return result;
}

// number rounded and limited to the integer type's range, without the undefined conversion
// of a double beyond it.
template <typename Int>
Int WholeNumber(double number) {
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = std::round(number);
    // The comparison is negated so that NaN, for which it is false, also ends here instead of
    // reaching the cast. For an unsigned type, -3 gives 0.
    if (!(rounded > static_cast<double>(std::numeric_limits<Int>::min()))) {
        return std::numeric_limits<Int>::min();
    }
    // For 64-bit types the limit itself rounds up as a double, to 2^63 for gint64, so the test
    // must include equality: casting 2^63 would overflow. For gint, 3000000000 gives 2147483647.
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(rounded);
}

// value (initialised to the property's type) set from a setting value; out-of-range numbers
// are brought into the property's range.
void FromSettingValue(GParamSpec* param, const SettingValue& from, GValue* value) {
    // The caller passes an empty GValue (G_VALUE_INIT) and unsets it afterwards.
    g_value_init(value, param->value_type);
    const double number = from.number;
    switch (G_TYPE_FUNDAMENTAL(param->value_type)) {
        case G_TYPE_INT:
            g_value_set_int(value, WholeNumber<gint>(number));
            break;
        case G_TYPE_UINT:
            g_value_set_uint(value, WholeNumber<guint>(number));
            break;
        case G_TYPE_LONG:
            g_value_set_long(value, WholeNumber<glong>(number));
            break;
        case G_TYPE_ULONG:
            g_value_set_ulong(value, WholeNumber<gulong>(number));
            break;
        case G_TYPE_INT64:
            g_value_set_int64(value, WholeNumber<gint64>(number));
            break;
        case G_TYPE_UINT64:
            g_value_set_uint64(value, WholeNumber<guint64>(number));
            break;
        case G_TYPE_FLOAT:
            // Limited first, because converting a double beyond the float range is undefined.
            g_value_set_float(
                value, static_cast<float>(std::clamp(number, -static_cast<double>(G_MAXFLOAT),
                                                     static_cast<double>(G_MAXFLOAT))));
            break;
        case G_TYPE_DOUBLE:
            g_value_set_double(value, number);
            break;
        case G_TYPE_BOOLEAN:
            g_value_set_boolean(value, number != 0.0);
            break;
        case G_TYPE_ENUM:
            g_value_set_enum(value, WholeNumber<gint>(number));
            break;
        case G_TYPE_STRING:
            g_value_set_string(value, from.text.c_str());
            break;
        default:
            break;
    }
    // WholeNumber keeps only to the type's range; this step applies the property's own. With a
    // range of 0 to 100, 250 passes the conversion unchanged and becomes 100 here. An enumeration
    // value that does not exist becomes the property's default.
    g_param_value_validate(param, value);
}

// Gives the state the element has reached, without waiting for a change under way. The object lock
// guards the field, since other threads may change the state.
GstState CurrentState(GstElement* element) {
    GST_OBJECT_LOCK(element);
    GstState state = GST_STATE(element);
    GST_OBJECT_UNLOCK(element);
    return state;
}

// Settings backed by the live element: nothing is cached, so a read gives the element's present
// value, even one set elsewhere.
class ElementProperties : public FilterSettings {
  public:
    // The base is initialised before filter_, so the name is read while filter still holds its
    // pointer; the move empties it only afterwards.
    ElementProperties(Filter filter, std::vector<Setting> settings)
        : FilterSettings(filter->FriendlyName(), std::move(settings)), filter_(std::move(filter)) {}

    bool Read(size_t index, SettingValue* value) const override {
        GParamSpec* param = Param(index);
        if (param == nullptr) {
            return false;
        }
        GValue current = G_VALUE_INIT;
        // Using the property's own type lets the element fill the value without a conversion.
        g_value_init(&current, param->value_type);
        g_object_get_property(G_OBJECT(ElementOf(filter_)), param->name, &current);
        *value = ToSettingValue(&current);
        // Frees the copy of a string property; the caller's text is already a separate one.
        g_value_unset(&current);
        return true;
    }

    bool Write(size_t index, const SettingValue& value) override {
        GParamSpec* param = Param(index);
        if (param == nullptr) {
            return false;
        }
        GValue wanted = G_VALUE_INIT;
        // The element and the kept settings both get this converted and limited value, not the raw
        // one from the caller.
        FromSettingValue(param, value, &wanted);
        g_object_set_property(G_OBJECT(ElementOf(filter_)), param->name, &wanted);
        const std::string& keptAs = filter_->impl().keptSettingsKey;
        // The catalogue sets a key on compressors only, so what is written to a bound input device
        // is not kept.
        if (!keptAs.empty()) {
            KeepSetting(keptAs, param->name, &wanted);
        }
        g_value_unset(&wanted);
        return true;
    }

  private:
    // Finds the property by name at each call, which needs no pointers kept from the first
    // listing. The spec belongs to the class and is not released here. An index outside Settings()
    // throws std::out_of_range from at().
    GParamSpec* Param(size_t index) const {
        return g_object_class_find_property(G_OBJECT_GET_CLASS(ElementOf(filter_)),
                                            Settings().at(index).name.c_str());
    }

    // Keeps the filter alive for as long as its settings are open.
    Filter filter_;
};

}  // namespace

std::unique_ptr<FilterSettings> OpenElementProperties(const Filter& filter) {
    GstElement* element = ElementOf(filter);
    if (element == nullptr) {
        return nullptr;
    }
    // Read once for the whole list: settings opened while the element plays hold only what may
    // change then, and must be opened again to show more after it stops.
    const GstState state = CurrentState(element);
    guint count = 0;
    // The array is the caller's to free, but the specs in it belong to the class, hence the plain
    // g_free below.
    GParamSpec** params = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
    std::vector<Setting> settings;
    for (guint i = 0; i < count; ++i) {
        Setting setting;
        // The flags are checked first, so only properties on offer are described. The setting is
        // new in each round, so a rejected one leaves nothing behind.
        if (IsUserSetting(params[i], state) && DescribeType(params[i], &setting)) {
            // Param looks the property up by this name, so it must stay exactly the property's
            // own; label is the one for display.
            setting.name = params[i]->name;
            setting.label = g_param_spec_get_nick(params[i]);
            // The default belongs to the spec, so it is only read here and never unset.
            setting.defaultValue = ToSettingValue(g_param_spec_get_default_value(params[i]));
            settings.push_back(std::move(setting));
        }
    }
    g_free(params);
    // Null, not an object with an empty list, tells the caller that there is nothing to set.
    if (settings.empty()) {
        return nullptr;
    }
    return std::make_unique<ElementProperties>(filter, std::move(settings));
}

}  // namespace orv::media
