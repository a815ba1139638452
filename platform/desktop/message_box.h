// Message boxes with one OK button and no owner window, as the desktop's own boxes are: a
// caption, the text and the button, no icon.
#pragma once

#include <string>

namespace orv::desktop {

// Shows text in a modal box titled caption and returns when the user presses OK or closes it.
// User-interface thread. An empty caption gives the desktop's default title "Error". The text
// is drawn in a font that has its characters (FontForText), so Chinese shows on a Latin desktop.
void ShowMessageBox(const std::string& text, const std::string& caption);

// True while a box of ShowMessageBox is shown. Work paced by the event loop checks it, so that
// a box holds that work as a system message box would.
bool MessageBoxShown();

// Shows text in a box like ShowMessageBox's that holds nothing: it returns at once, the
// program goes on behind it (MessageBoxShown stays false), and OK or the close box hides it.
// A notice shown while the last one is still up takes its place. User-interface thread.
void ShowNotice(const std::string& text, const std::string& caption);

}  // namespace orv::desktop
