// Pulling another program's top-level window into one of ours.
#pragma once

class Fl_Window;

namespace orv::desktop {

// Finds a top-level window of the desktop whose title is exactly title; if there is one, takes
// away its frame and title bar, raises it, gives it the rectangle x, y, width, height and makes
// it a child of parent at that place (coordinates in parent). True when a window was adopted.
// Nothing happens while parent has no native window. User-interface thread.
bool AdoptTopLevelWindow(const char* title, Fl_Window* parent, int x, int y, int width, int height);

}  // namespace orv::desktop
