/*
 * Checks how the desktop folder is found from HOME, XDG_CONFIG_HOME and the file user-dirs.dirs.
 * Each case builds a home of its own on disk and points the environment at it before calling
 * DesktopFolder(), which must see those folders. The variables belong to the process and stay set
 * after a test, so each test sets or clears the ones it depends on.
 */
#include "platform/desktop/folder_browser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* what;
    const char* userDirs;           // the text of user-dirs.dirs; nullptr: no such file
    std::vector<std::string> made;  // folders that exist below home
    std::string expected;           // below home; "" is home itself
};

// A configured folder counts only if it is absolute or starts with $HOME, and exists. Otherwise
// ~/Desktop is tried, then home itself. "$HOME" alone is a valid entry, so it wins over an
// existing Desktop.
TEST(DesktopFolderTest, TheXdgDesktopThenDesktopThenHome) {
    const std::vector<Case> cases = {
        {"no configuration, no Desktop", nullptr, {}, ""},
        {"no configuration, ~/Desktop", nullptr, {"Desktop"}, "/Desktop"},
        {"$HOME form",
         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         {"Desktop", "Schreibtisch"},
         "/Schreibtisch"},
        {"absolute form, with comments and other keys",
         "# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_DESKTOP_DIR=\"@HOME@/Bureau\"\n",
         {"Bureau", "Music"},
         "/Bureau"},
        {"named folder missing", "XDG_DESKTOP_DIR=\"$HOME/Gone\"\n", {"Desktop"}, "/Desktop"},
        {"$HOME itself", "XDG_DESKTOP_DIR=\"$HOME\"\n", {"Desktop"}, ""},
        {"relative value ignored", "XDG_DESKTOP_DIR=\"Bureau\"\n", {"Bureau"}, ""},
        {"the last entry holds",
         "XDG_DESKTOP_DIR=\"$HOME/One\"\nXDG_DESKTOP_DIR=\"$HOME/Two\"\n",
         {"One", "Two"},
         "/Two"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new number for each case keeps the folders of one case from satisfying the next.
        const std::string home = test::MakeSubfolder("desktop-folder-" + std::to_string(index++));
        setenv("HOME", home.c_str(), 1);
        // Set even when the case writes no file, so that the configuration of the user running the
        // tests is not read.
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        for (const std::string& folder : c.made) {
            fs::create_directories(home + "/" + folder);
        }
        if (c.userDirs != nullptr) {
            std::string text = c.userDirs;
            // The table is built before the home folder exists, so absolute paths carry the mark
            // @HOME@, 6 characters long, which is replaced here.
            for (std::size_t at; (at = text.find("@HOME@")) != std::string::npos;) {
                text.replace(at, 6, home);
            }
            fs::create_directories(home + "/config");
            std::ofstream(home + "/config/user-dirs.dirs") << text;
        }
        EXPECT_EQ(desktop::DesktopFolder(), home + c.expected) << c.what;
    }
}

TEST(DesktopFolderTest, TheConfigurationDefaultsToDotConfigAndNoHomeGivesNothing) {
    const std::string home = test::MakeSubfolder("desktop-folder-default");
    setenv("HOME", home.c_str(), 1);
    // The other test sets this variable, and with it set the fallback to ~/.config would not be
    // reached.
    unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(home + "/.config");
    fs::create_directories(home + "/Bureau");
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    EXPECT_EQ(desktop::DesktopFolder(), home + "/Bureau");

    // The folders and the file still exist; only the way to them is gone.
    unsetenv("HOME");
    EXPECT_EQ(desktop::DesktopFolder(), "");
}

}  // namespace
}  // namespace orv
