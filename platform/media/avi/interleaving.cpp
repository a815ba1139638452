/*
 * Keeps the interleaving settings asked of an AVI multiplexer and gives them back. They are
 * attached to the underlying element, not to the ConfigInterleaving object, so they outlast it and
 * are seen by later queries on the same multiplexer.
 */
#include "platform/media/avi/interleaving.h"

#include "platform/media/graph/filter_impl.h"

namespace orv::media {
namespace {

const char kSettingsKey[] = "orv-interleaving";

struct Settings {
    InterleavingMode mode = InterleavingMode::None;
    int64_t interleaveTime = 0;
    int64_t prerollTime = 0;
};

// The settings live on the element, so that every handle of the multiplexer sees the same.
Settings& SettingsOf(const Filter& mux) {
    GObject* element = G_OBJECT(ElementOf(mux));
    // The first access, even a read, attaches a default record: mode None and both times 0.
    auto* settings = static_cast<Settings*>(g_object_get_data(element, kSettingsKey));
    if (settings == nullptr) {
        settings = new Settings;
        // The element owns the record and deletes it when it is itself destroyed, so the returned
        // reference must not outlive the element.
        g_object_set_data_full(element, kSettingsKey, settings,
                               [](gpointer data) { delete static_cast<Settings*>(data); });
    }
    return *settings;
}

}  // namespace

bool ConfigInterleaving::PutMode(InterleavingMode mode) {
    SettingsOf(mux_).mode = mode;
    return true;
}

InterleavingMode ConfigInterleaving::Mode() const {
    return SettingsOf(mux_).mode;
}

bool ConfigInterleaving::PutInterleaving(int64_t interleaveTime, int64_t prerollTime) {
    // Both times are checked before either is stored, so a refused pair such as (5000000, -1)
    // leaves the earlier values whole. Zero is accepted.
    if (interleaveTime < 0 || prerollTime < 0) {
        return false;
    }
    Settings& settings = SettingsOf(mux_);
    settings.interleaveTime = interleaveTime;
    settings.prerollTime = prerollTime;
    return true;
}

void ConfigInterleaving::GetInterleaving(int64_t* interleaveTime, int64_t* prerollTime) const {
    const Settings& settings = SettingsOf(mux_);
    *interleaveTime = settings.interleaveTime;
    *prerollTime = settings.prerollTime;
}

std::shared_ptr<ConfigInterleaving> QueryConfigInterleaving(const Filter& filter) {
    if (filter == nullptr || filter->KindName() != "avimux") {
        return nullptr;
    }
    return std::make_shared<ConfigInterleaving>(filter);
}

}  // namespace orv::media
