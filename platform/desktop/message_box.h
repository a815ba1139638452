// Modal message boxes with one OK button and no owner window.
#pragma once

#include <string>

namespace orv::desktop {

// Shows text in a modal box titled caption and returns when the user presses OK or closes it.
// User-interface thread only. An empty caption gives the desktop's default title "Message".
void ShowMessageBox(const std::string& text, const std::string& caption);

}  // namespace orv::desktop
