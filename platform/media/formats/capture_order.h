// How this platform ranks the formats a camera offers, and which one it delivers for a size
// it does not offer. Pure functions of media types; safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/formats/media_type.h"

namespace orv::media {

// The order of a camera pin's media types: among the types of one frame size, the highest
// frame rate first, uncompressed before compressed when the rates are equal, the device's
// own order otherwise. The types of a size only change places among the positions that size
// holds in the device's list, so the sequence of sizes stays the device's. Types without a
// frame size keep their places.
std::vector<MediaType> InCaptureOrder(std::vector<MediaType> offered);

// The type a camera delivers when asked for a size it does not offer: the first type (in the
// order of `types`) of the largest offered size, by area, within width x height, or of the
// smallest offered size when none fits. False when no type has a frame size.
bool NearestCaptureType(const std::vector<MediaType>& types, int32_t width, int32_t height,
                        MediaType* found);

}  // namespace orv::media
