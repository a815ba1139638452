// Writing a snapshot picture as a JPEG file.
#pragma once

#include <opencv2/core/core_c.h>

namespace orv {

// Writes picture (8-bit, 3 channels blue, green, red, top row first) to the file at path
// (a path of this file system) as baseline JPEG with the settings OpenCV's image writer uses by
// default, through the same library, so that the file is byte for byte what cv::imwrite writes:
// quality 95, Huffman tables not optimized, not progressive, no restart markers, 4:2:0 chroma.
// False when the picture is unsuitable or the file cannot be written whole.
bool WriteJpeg(const IplImage* picture, const char* path);

}  // namespace orv
