#pragma once

class Fl_RGB_Image;

namespace orv {

// The About window's 33 x 33 RGBA picture, built once from pixel rules compiled into the
// program. The image lives for the whole process.
Fl_RGB_Image* LogoImage();

}  // namespace orv
