// The program's folder browser, answered through the real dialog with keys and clicks: FLTK's
// directory chooser, through its file name input and its "OK" button. Where the desktop has
// its own dialog (GTK) the toolkit shows that one unless the user's FLTK options say otherwise,
// so tests that answer the browser set that option in the program's home folder.
#pragma once

#include <string>

#include "tests/support/control_window.h"
#include "tests/support/gui_session.h"

namespace orv::test {

constexpr const char* kFolderBrowserTitle = "请选择路径: ";

// Makes the toolkit show its own directory chooser to programs run with HOME=home.
void UseToolkitFolderBrowser(const std::string& home);

// Waits for the folder browser to be shown and drawn; id 0 when it did not come.
WindowRect WaitForFolderBrowser(GuiSession& session, Millis limit = kWindowLimit);

// Picks the folder name, relative to the folder the browser opened in (so a name that is not
// there is not found), and confirms. True when the browser has closed.
bool PickInFolderBrowser(GuiSession& session, const WindowRect& browser, const std::string& name);

// Cancels the browser with Escape. True when it has closed.
bool CancelFolderBrowser(GuiSession& session, const WindowRect& browser);

}  // namespace orv::test
