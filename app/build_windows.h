#pragma once

namespace orv {

// Creates the control window, the settings panel and the About window with all their widgets,
// stores them in App() and shows nothing. Called once at start-up, user-interface thread.
void BuildWindows();

}  // namespace orv
