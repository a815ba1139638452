// The program's icon, compiled in (in place of the Windows icon resource), and the class name
// by which the desktop tells the program's windows apart from other programs'.
#pragma once

class Fl_Window;

namespace orv::desktop {

// Gives window the program's 32 x 32 icon. User-interface thread; window may be shown or not.
void SetProgramIcon(Fl_Window* window);

// The X window class of every window shown from now on (WM_CLASS), the one the menu entry
// names as StartupWMClass: the desktop then counts the windows as the menu entry's program.
// User-interface thread, before the first window is shown.
constexpr const char* kProgramWindowClass = "Orvanta";
void SetProgramWindowClass();

}  // namespace orv::desktop
