/*
 * Computes the logo's pixels from their distance to the centre and wraps them, once, in an FLTK
 * image that all callers share.
 */
#include "app/logo_image.h"

#include <FL/Fl_RGB_Image.H>

#include <array>
#include <cstdint>

namespace orv {
namespace {

constexpr int kLogoSize = 33;
using LogoPixels = std::array<uint8_t, kLogoSize * kLogoSize * 4>;

// A lens: concentric rings of blue on a transparent ground, with a white highlight.
LogoPixels DrawLogoPixels() {
    // Zeroed, so the pixels skipped below keep alpha 0 and stay transparent.
    LogoPixels pixels{};
    for (int y = 0; y < kLogoSize; ++y) {
        for (int x = 0; x < kLogoSize; ++x) {
            uint8_t* p = &pixels[(y * kLogoSize + x) * 4];
            int dx = x - 16;
            int dy = y - 16;
            int r2 = dx * dx + dy * dy;
            if (r2 > 256) {
                continue;
            }
            // The rings meet at radii 14, 10 and 5, compared as squares: at (31, 16) r2 is 225,
            // which gives ring 0, and at (30, 16) it is 196, which gives ring 1.
            int ring = r2 > 196 ? 0 : r2 > 100 ? 1 : r2 > 25 ? 2 : 3;
            static constexpr uint8_t kRings[4][3] = {
                {30, 30, 40}, {60, 110, 200}, {20, 50, 130}, {5, 5, 15}};
            p[0] = kRings[ring][0];
            p[1] = kRings[ring][1];
            p[2] = kRings[ring][2];
            p[3] = 255;
            int hx = x - 11;
            int hy = y - 11;
            if (hx * hx + hy * hy <= 5) {
                p[0] = p[1] = p[2] = 250;
            }
        }
    }
    return pixels;
}

}  // namespace

Fl_RGB_Image* LogoImage() {
    // Fl_RGB_Image points at this array instead of copying it, so the array must live as long as
    // the image.
    static const LogoPixels pixels = DrawLogoPixels();
    static Fl_RGB_Image image(pixels.data(), kLogoSize, kLogoSize, 4);
    return &image;
}

}  // namespace orv
