// The argument record of the recording graph: what to record, from which devices, through
// which compressors, at which size.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include <cstdint>
#include <string>

#include "capture/device_entry.h"

namespace orv {

struct RecordingRequest {
    // The AVI file to write: the video folder text followed by the file name ('\' in it is a
    // path separator).
    std::string filePath;
    // The devices to record, as their entries list them; an entry that names nothing when
    // none is selected.
    DeviceEntry videoDevice;
    DeviceEntry audioDevice;
    // Catalogue positions of the compressors; -1 when nothing is selected.
    int32_t videoCompressorIndex = -1;
    int32_t audioCompressorIndex = -1;
    // Draw the date and time into every recorded frame.
    bool showTime = false;
    // The wanted frame size in pixels.
    float width = 0;
    float height = 0;
    // The overlay font, a copy.
    CvFont font = {};
};

}  // namespace orv
