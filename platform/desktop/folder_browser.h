// The desktop's folder browser (in place of the shell's SHBrowseForFolder).
#pragma once

#include <string>

namespace orv::desktop {

// Shows the desktop's directory chooser (its own dialog where the desktop has one, FLTK's
// otherwise) titled title, starting at DesktopFolder(). It is modal: no window of the program
// takes input until the user closes it. Returns the chosen folder as an absolute path without a
// trailing '/' (only the root is "/"), or "" when the user cancelled or the chooser failed.
// User-interface thread.
std::string BrowseForFolder(const std::string& title);

// The user's desktop folder: the XDG desktop directory named in user-dirs.dirs when it
// exists, else ~/Desktop when it exists, else the home folder ("" without HOME).
std::string DesktopFolder();

}  // namespace orv::desktop
