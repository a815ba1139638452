// The program's folder browser, answered through the real dialog with keys and clicks. Where
// the desktop has its own dialog (GTK) the toolkit shows that one, else (or when the user's
// FLTK options say so) its own directory chooser; a test sets which one in the program's home.
#pragma once

#include <string>

#include "tests/support/control_window.h"
#include "tests/support/gui_session.h"

namespace orv::test {

constexpr const char* kFolderBrowserTitle = "请选择路径: ";

enum class FolderBrowserKind {
    kToolkit,  // FLTK's chooser, answered through its file name input and its "OK" button
    kDesktop,  // the GTK dialog, answered through its location entry
};

// True when the desktop's dialog can be shown here (the toolkit finds the GTK library).
bool DesktopFolderBrowserAvailable();

// Makes programs run with HOME=home and XDG_CONFIG_HOME=home/.config show that browser, the
// GTK dialog with its location entry open.
void UseFolderBrowser(const std::string& home, FolderBrowserKind kind);

// Waits for the folder browser to be shown and drawn; id 0 when it did not come.
WindowRect WaitForFolderBrowser(GuiSession& session, Millis limit = kWindowLimit);

// Picks the folder name, relative to the folder the browser opened in (so a name that is not
// there is not found), and confirms. True when the browser has closed.
bool PickInFolderBrowser(GuiSession& session, const WindowRect& browser, FolderBrowserKind kind,
                         const std::string& name);

// Cancels the browser with Escape. True when it has closed.
bool CancelFolderBrowser(GuiSession& session, const WindowRect& browser);

}  // namespace orv::test
