// Camera frames for the tests of the preview conversion, and its sampling rule written out
// literally.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace orv::test {

struct Size {
    int width;
    int height;
};

// A bottom-up BGRx frame of random bytes, the unused byte included.
inline std::vector<unsigned char> RandomFrame(Size frame, unsigned seed) {
    std::vector<unsigned char> bytes(static_cast<size_t>(frame.width) * frame.height * 4);
    std::mt19937 random(seed);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

// The 4 bytes of the frame's pixel that picture pixel (x, y) of an out-sized picture shows,
// both counted from the bottom left: floating point per pixel, dividing first, and the pixel
// itself when the sizes are equal.
inline const unsigned char* SourcePixel(const std::vector<unsigned char>& frame, Size in, Size out,
                                        int x, int y) {
    int sx = x;
    int sy = y;
    if (in.width != out.width || in.height != out.height) {
        sx = static_cast<int>((static_cast<double>(x) / out.width) * in.width);
        sy = static_cast<int>((static_cast<double>(y) / out.height) * in.height);
    }
    return &frame[(static_cast<size_t>(sy) * in.width + sx) * 4];
}

}  // namespace orv::test
