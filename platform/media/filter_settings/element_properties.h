// The writable properties of a filter's element as settings. Internal to the layer.
#pragma once

#include <memory>

#include "platform/media/filter_settings/filter_settings.h"

namespace orv::media {

// The properties of the filter's element that a user may change in its current state; null
// when it has none. A filter bound as a compressor keeps what is written (kept_settings.h).
std::unique_ptr<FilterSettings> OpenElementProperties(const Filter& filter);

}  // namespace orv::media
