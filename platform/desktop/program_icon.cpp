/*
 * Gives windows an icon drawn once, on the first call, and sets their default X class.
 */
#include "platform/desktop/program_icon.h"

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <cstdint>
#include <vector>

#include "platform/desktop/program_icon_pixels.h"

namespace orv::desktop {

void SetProgramIcon(Fl_Window* window) {
    // The image refers to these pixels without copying them, so they must outlive it.
    static const std::vector<uint8_t> pixels = DrawProgramIcon(kWindowIconSize);
    static const Fl_RGB_Image icon(pixels.data(), kWindowIconSize, kWindowIconSize, 4);
    window->icon(&icon);
}

void SetProgramWindowClass() {
    Fl_Window::default_xclass(kProgramWindowClass);
}

}  // namespace orv::desktop
