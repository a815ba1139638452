// Every way the program or one of its takes can end: the file it leaves and what the user sees.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/saved_folders.h"
#include "settings/settings_file.h"
#include "tests/support/control_window.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

Folders SavedFolders(const GuiSession& session) {
    Folders folders{"<none>", "<none>"};
    RestoreFolders(LoadSettingsFile(session.Folder() + "/" + kSettingsFileName), &folders);
    return folders;
}

struct SignalCase {
    const char* name;
    int signalNumber;
};

constexpr SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

// A signal that asks the program to end takes the close box's way, also while a message box
// is open: the settings file is written and the exit code is 0.
TEST(RecordingEndingsTest, TerminationSignalsEndThroughTheClosePath) {
    for (const SignalCase& c : kSignals) {
        for (bool boxOpen : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (boxOpen ? " with a box open" : ""));
            GuiSession session;
            LiveWindows live = StartWithLivePicture(session, "webcam");
            ASSERT_NE(live.video.id, 0u) << "no live test picture";
            if (boxOpen) {
                session.Click(live.main, kSnapShotButton.x, kSnapShotButton.y);
                ASSERT_NE(session.FindWindow("Message", kWindowLimit).id, 0u);
            }
            ASSERT_FALSE(fs::exists(session.Folder() + "/" + kSettingsFileName));
            ASSERT_TRUE(session.SendSignal(c.signalNumber));
            EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
            Folders saved = SavedFolders(session);
            EXPECT_EQ(saved.photo, "images\\");
            EXPECT_EQ(saved.video, "videos\\");
        }
    }
}

}  // namespace
}  // namespace orv::test
