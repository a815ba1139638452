// The folders kept in sav.orvc between runs of the real program.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "app/panel/saved_folders.h"
#include "settings/settings_file.h"
#include "settings/settings_save.h"
#include "tests/support/gui_session.h"

namespace orv::test {
namespace {

constexpr Millis kStartLimit{60000};
constexpr Millis kExitLimit{30000};

std::string SettingsPath(const GuiSession& session) {
    return session.Folder() + "/" + kSettingsFileName;
}

// Starts the program in the session's folder and closes it with Escape.
void RunAndClose(GuiSession& session) {
    ASSERT_TRUE(session.StartProgram("webcam"));
    WindowRect main = session.FindWindow("Orvanta", kStartLimit);
    ASSERT_NE(main.id, 0u);
    session.PressKey(main, "Escape");
    ASSERT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
}

Folders SavedFolders(const GuiSession& session) {
    Folders folders{"<none>", "<none>"};
    RestoreFolders(LoadSettingsFile(SettingsPath(session)), &folders);
    return folders;
}

TEST(SettingsFileTest, FirstRunSavesTheDefaultsAndTheNextRunKeepsWhatTheFileHolds) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    RunAndClose(session);
    ASSERT_TRUE(std::filesystem::exists(SettingsPath(session)));
    EXPECT_EQ(SavedFolders(session).photo, "images\\");
    EXPECT_EQ(SavedFolders(session).video, "videos\\");

    ASSERT_TRUE(SaveSettingsFile(SettingsPath(session), FoldersTree({"/tmp/p/", "vids/"}), false));
    RunAndClose(session);
    EXPECT_EQ(SavedFolders(session).photo, "/tmp/p/");
    EXPECT_EQ(SavedFolders(session).video, "vids/");
}

TEST(SettingsFileTest, AFileOfAnotherShapeLeavesTheDefaults) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    SettingsNode root = FoldersTree({"/tmp/p/", "vids/"});
    SetByPath(root, "Extra", "x");
    ASSERT_TRUE(SaveSettingsFile(SettingsPath(session), root, true));
    RunAndClose(session);
    EXPECT_EQ(SavedFolders(session).photo, "images\\");
    EXPECT_EQ(SavedFolders(session).video, "videos\\");
}

// A FIFO named sav.orvc would hold a plain open for ever. The start reads it as no file, and
// the save at the end puts a regular file in its place.
TEST(SettingsFileTest, AFifoNamedLikeTheFileDoesNotHoldTheStart) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    ASSERT_EQ(mkfifo(SettingsPath(session).c_str(), 0600), 0);
    RunAndClose(session);
    EXPECT_TRUE(std::filesystem::is_regular_file(SettingsPath(session)));
    EXPECT_EQ(SavedFolders(session).photo, "images\\");
    EXPECT_EQ(SavedFolders(session).video, "videos\\");
}

TEST(SettingsFileTest, AnUnwritableFileIsReportedAndTheProcessStillEndsWithZero) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    std::filesystem::create_directory(SettingsPath(session));  // cannot be opened for writing
    ASSERT_TRUE(session.StartProgram("webcam"));
    WindowRect main = session.FindWindow("Orvanta", kStartLimit);
    ASSERT_NE(main.id, 0u);
    session.PressKey(main, "Escape");
    WindowRect box = session.FindWindow("CfgError", kStartLimit);
    ASSERT_NE(box.id, 0u) << "no \"CfgError\" box";
    session.PressKey(box, "Return");
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
