// Callbacks of the control window itself and of the About window. User-interface thread.
#pragma once

class Fl_Widget;

namespace orv {

// "About": shows the About window.
void OnAbout(Fl_Widget* widget, void* data);
// The About window's "OK": hides it.
void OnAboutOk(Fl_Widget* widget, void* data);
// Both compressor choices: nothing happens at once; the selection is read when it is needed.
void OnCompressorChoice(Fl_Widget* widget, void* data);
// The control window's close box and Escape: ends a running recording, releases the camera,
// saves the folders and ends the process with exit code 0. Never returns.
[[noreturn]] void OnMainWindowClose(Fl_Widget* widget, void* data);

}  // namespace orv
