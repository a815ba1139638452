// Turning a top-row-first frame into the bottom-row-first layout the program uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::media {

// Copies rows rows of rowBytes each from source (top row first, sourceStride bytes apart)
// into target (targetStride bytes apart) so that the target's first row is the source's last.
// rowBytes must not exceed either stride; target must hold rows * targetStride bytes.
void CopyRowsBottomUp(const uint8_t* source, size_t sourceStride, uint8_t* target,
                      size_t targetStride, size_t rowBytes, size_t rows);

}  // namespace orv::media
