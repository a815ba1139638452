// The devices the process's device monitor knows, for the catalogue. Inside the layer only.
#pragma once

#include <gst/gst.h>

#include <optional>
#include <vector>

namespace orv::media {

// While a watch runs (device_watch.h), its monitor's devices of the class ("Video/Source",
// "Audio/Source"), one reference each for the caller; nullopt without a watch. Listing through
// the watching monitor matters: on GStreamer 1.22 a second monitor made on the same providers
// stops the first one's bus from hearing of changes.
std::optional<std::vector<GstDevice*>> WatchedDevices(const char* deviceClass);

}  // namespace orv::media
