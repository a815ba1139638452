#include "platform/desktop/program_icon.h"

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <array>
#include <cstdint>

namespace orv::desktop {
namespace {

constexpr int kIconSize = 32;

// A camera in front view: a dark body with a round blue lens and a red record light.
std::array<uint8_t, kIconSize * kIconSize * 4> DrawIconPixels() {
    std::array<uint8_t, kIconSize * kIconSize * 4> pixels{};
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            uint8_t* p = &pixels[(y * kIconSize + x) * 4];
            int dx = x - 16;
            int dy = y - 17;
            int r2 = dx * dx + dy * dy;
            bool body = x >= 2 && x <= 29 && y >= 7 && y <= 27;
            bool hump = x >= 10 && x <= 21 && y >= 4 && y < 7;
            uint8_t rgba[4] = {0, 0, 0, 0};
            if (body || hump) {
                rgba[0] = rgba[1] = rgba[2] = 60;
                rgba[3] = 255;
            }
            if (r2 <= 64) {
                rgba[0] = 230, rgba[1] = 230, rgba[2] = 230;
            }
            if (r2 <= 36) {
                rgba[0] = 40, rgba[1] = 90, rgba[2] = 200;
            }
            if (r2 <= 6) {
                rgba[0] = rgba[1] = rgba[2] = 15;
            }
            if (x >= 24 && x <= 26 && y >= 9 && y <= 11) {
                rgba[0] = 230, rgba[1] = 30, rgba[2] = 30;
            }
            for (int c = 0; c < 4; ++c) {
                p[c] = rgba[c];
            }
        }
    }
    return pixels;
}

}  // namespace

void SetProgramIcon(Fl_Window* window) {
    static const std::array<uint8_t, kIconSize* kIconSize* 4> pixels = DrawIconPixels();
    static const Fl_RGB_Image icon(pixels.data(), kIconSize, kIconSize, 4);
    window->icon(&icon);
}

}  // namespace orv::desktop
