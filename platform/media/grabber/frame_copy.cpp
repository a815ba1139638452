/*
 * Flips a frame vertically while copying it row by row: of 3 rows, source row 2 lands in target
 * row 0, and stride bytes beyond rowBytes stay untouched.
 */
#include "platform/media/grabber/frame_copy.h"

#include <cstring>

namespace orv::media {

void CopyRowsBottomUp(const uint8_t* source, size_t sourceStride, uint8_t* target,
                      size_t targetStride, size_t rowBytes, size_t rows) {
    for (size_t row = 0; row < rows; ++row) {
        std::memcpy(target + row * targetStride, source + (rows - 1 - row) * sourceStride,
                    rowBytes);
    }
}

}  // namespace orv::media
