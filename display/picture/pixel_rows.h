// Rows of pixels moved between the layouts the program uses: red, green, blue, alpha (the
// texture's and the grabber's preview frames) and blue, green, red (OpenCV's images, the
// recorded frames). Pure functions on buffers the caller owns; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// width pixels red, green, blue, alpha -> blue, green, red.
void RgbaRowToBgr(const uint8_t* rgba, int width, uint8_t* bgr);

// width pixels blue, green, red -> red, green, blue, 255.
void BgrRowToRgba(const uint8_t* bgr, int width, uint8_t* rgba);

}  // namespace orv
