#pragma once

class Fl_Widget;

namespace orv {

// Callback of the "Show Time" toggle: during a recording the stamp of the recorded frames
// follows the button at once; otherwise the button's own value is the setting, read by the
// preview on its next frame and by the next recording. User-interface thread.
void OnShowTime(Fl_Widget* widget, void* data);

}  // namespace orv
