// The display image that snapshots read, made from the preview frame the video window showed,
// only when a snapshot needs it. Safe on any thread for images that thread owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

namespace orv {

// A preview frame as the grabber holds it: width x height pixels red, green, blue, alpha, top
// row first, rows stride bytes apart, size bytes at data.
struct FramePixels {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

// Fills displayImage (W x H, 8-bit, 3 channels blue, green, red, bottom row first) from frame
// (fw x fh) with the nearest rule of the capture-size conversion: counting rows from the
// bottom, display pixel (x, y) is frame pixel (sx, sy) with sx = trunc((x / W) * fw) and
// sy = trunc((y / H) * fh) in double precision (divide first), the pixel itself when the sizes
// are equal. When text is not null it is then drawn as DrawTimeText draws it into the picture
// held top row first, with font. The rows are spread over the machine's cores. False, writing
// nothing, when frame does not hold what it claims or displayImage is not such an image.
bool MakeDisplayImage(const FramePixels& frame, const CvFont* font, const char* text,
                      IplImage* displayImage);

}  // namespace orv
