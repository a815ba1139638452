// Media types to and from GStreamer caps, for the layer's own sources.
#pragma once

#include <gst/gst.h>

#include <vector>

#include "platform/media/formats/media_type.h"

namespace orv::media {

// One type per fixed frame size in caps, in their order (a structure listing several sizes
// gives one type per size; one whose sizes are ranges, one per size of SizesWithin, largest
// first). Structures without a frame size give a type without VideoInfo.
std::vector<MediaType> MediaTypesOf(const GstCaps* caps);

// The caps a type stands for (new reference). Types made by the program are turned into the
// matching GStreamer format; unknown ones into "any".
GstCaps* CapsOf(const MediaType& type);

}  // namespace orv::media
