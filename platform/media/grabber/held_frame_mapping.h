// What a HeldFrame holds, for the layer's own converters.
#pragma once

#include <gst/video/video.h>

#include <cstdint>

#include "platform/media/grabber/sample_grabber.h"

namespace orv::media {

struct HeldFrame::Mapping {
    GstVideoFrame frame{};  // mapped for reading when mapped; holds a reference of the buffer
    bool mapped = false;
    uint64_t number = 0;

    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();
};

}  // namespace orv::media
