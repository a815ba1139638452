// The picture of the program's icon, drawn at any size (plain C++: the windows' icon and the
// icon files installed for the desktop's menus come from this one drawing).
#pragma once

#include <cstdint>
#include <vector>

namespace orv::desktop {

// The size the windows' icon is drawn at.
constexpr int kWindowIconSize = 32;

// The icon as size x size RGBA pixels (straight alpha), top row first. The picture is laid out
// on a 32 x 32 grid and scaled to size; each pixel is the average over 4 x 4 points of its
// area, so edges are smooth at every size. size must be at least 1.
std::vector<uint8_t> DrawProgramIcon(int size);

}  // namespace orv::desktop
