/*
 * Lets the user pick a folder, opening the chooser at the desktop folder. DesktopFolder reads
 * HOME, has XdgDesktopFolder search user-dirs.dirs line by line through DesktopEntry, and falls
 * back step by step when the result is no existing folder. Empty strings mean "nothing found"
 * throughout, so each step can test the one before it.
 */
#include "platform/desktop/folder_browser.h"

#include <FL/Fl_Native_File_Chooser.H>

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace orv::desktop {
namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The file where xdg-user-dirs keeps the user's special folders.
std::string UserDirsFile(const std::string& home) {
    std::string config = Environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, as the XDG rules ask.
    if (config.empty() || config[0] != '/') {
        config = home + "/.config";
    }
    return config + "/user-dirs.dirs";
}

// The folder of an XDG_DESKTOP_DIR="..." line: "$HOME/..." or an absolute path; "" for any
// other line.
std::string DesktopEntry(std::string_view line, const std::string& home) {
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
    constexpr std::string_view kHome = "$HOME";
    const std::size_t start = line.find_first_not_of(" \t");
    // substr stops at the line's end, so a shorter line just compares unequal; a line starting
    // with '#' fails here too.
    if (start == std::string_view::npos || line.substr(start, kKey.size()) != kKey) {
        return "";
    }
    std::string_view value = line.substr(start + kKey.size());
    const std::size_t quote = value.rfind('"');
    if (quote == std::string_view::npos) {
        return "";
    }
    value = value.substr(0, quote);
    // "$HOME" must end the value or be followed by '/', so "$HOMES/x" is not expanded; with home
    // "/home/u", "$HOME/Desktop" gives "/home/u/Desktop".
    if (value.substr(0, kHome.size()) == kHome &&
        (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        return home + std::string(value.substr(kHome.size()));
    }
    return !value.empty() && value[0] == '/' ? std::string(value) : std::string();
}

std::string XdgDesktopFolder(const std::string& home) {
    std::ifstream file(UserDirsFile(home));
    std::string line;
    std::string folder;
    // A file that could not be opened fails the first getline, which leaves folder empty.
    while (std::getline(file, line)) {
        std::string entry = DesktopEntry(line, home);
        if (!entry.empty()) {
            folder = entry;  // the last entry holds, as when the shell reads the file
        }
    }
    return folder;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

std::string DesktopFolder() {
    const std::string home = Environment("HOME");
    if (home.empty()) {
        return "";
    }
    const std::string xdg = XdgDesktopFolder(home);
    // IsFolder refuses an empty path, so a missing entry moves on to the next choice like a
    // deleted folder does.
    if (IsFolder(xdg)) {
        return xdg;
    }
    if (IsFolder(home + "/Desktop")) {
        return home + "/Desktop";
    }
    return home;
}

std::string BrowseForFolder(const std::string& title) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title(title.c_str());
    const std::string start = DesktopFolder();
    if (!start.empty()) {
        chooser.directory(start.c_str());
    }
    // 0: a folder was chosen; 1: cancelled; -1: the chooser failed.
    if (chooser.show() != 0 || chooser.filename() == nullptr) {
        return "";
    }
    // The chooser owns this text; the by-value parameter copies it before the chooser is
    // destroyed.
    return WithoutTrailingSlashes(chooser.filename());
}

}  // namespace orv::desktop
