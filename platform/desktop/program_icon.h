// The program's icon, compiled in (in place of the Windows icon resource).
#pragma once

class Fl_Window;

namespace orv::desktop {

// Gives window the program's 32 x 32 icon. User-interface thread; window may be shown or not.
void SetProgramIcon(Fl_Window* window);

}  // namespace orv::desktop
