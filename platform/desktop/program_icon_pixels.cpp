#include "platform/desktop/program_icon_pixels.h"

#include <cstddef>

namespace orv::desktop {
namespace {

constexpr int kSamplesPerAxis = 4;
constexpr double kGrid = 32.0;

struct Rgba {
    double r, g, b, a;
};

// The colour at a point of the 32 x 32 grid, pixel centres at whole numbers: a camera in front
// view, a dark body with a round blue lens and a red record light.
Rgba ColourAt(double u, double v) {
    double du = u - 16.0;
    double dv = v - 17.0;
    double r2 = du * du + dv * dv;
    bool body = u > 1.5 && u < 29.5 && v > 6.5 && v < 27.5;
    bool hump = u > 9.5 && u < 21.5 && v > 3.5 && v < 6.5;
    bool recordLight = u > 23.5 && u < 26.5 && v > 8.5 && v < 11.5;
    if (recordLight) {
        return {230, 30, 30, 255};
    }
    if (r2 <= 6) {
        return {15, 15, 15, 255};
    }
    if (r2 <= 36) {
        return {40, 90, 200, 255};
    }
    if (r2 <= 64) {
        return {230, 230, 230, 255};
    }
    if (body || hump) {
        return {60, 60, 60, 255};
    }
    return {0, 0, 0, 0};
}

uint8_t ToByte(double value) {
    return static_cast<uint8_t>(value + 0.5);
}

}  // namespace

std::vector<uint8_t> DrawProgramIcon(int size) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    const double scale = kGrid / size;
    const int samples = kSamplesPerAxis * kSamplesPerAxis;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Colours are weighted by their alpha, so transparent points add no dark fringe.
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
                for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
                    double u = (x + (sx + 0.5) / kSamplesPerAxis) * scale - 0.5;
                    double v = (y + (sy + 0.5) / kSamplesPerAxis) * scale - 0.5;
                    Rgba c = ColourAt(u, v);
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            }
            uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            if (sum.a > 0) {
                p[0] = ToByte(sum.r / sum.a);
                p[1] = ToByte(sum.g / sum.a);
                p[2] = ToByte(sum.b / sum.a);
                p[3] = ToByte(sum.a / samples);
            }
        }
    }
    return pixels;
}

}  // namespace orv::desktop
