// Every way the program or one of its takes can end: the file it leaves and what the user sees.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/saved_folders.h"
#include "settings/settings_file.h"
#include "tests/support/avi_fixtures.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"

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

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Recordings left unfinished by a killed writer are repaired when the program starts, and it
// says so; finished ones are not touched.
TEST(RecordingEndingsTest, UnfinishedRecordingsAreRepairedAtStartAndTheUserIsTold) {
    GuiSession session;
    const std::string videos = session.Folder() + "/videos";
    fs::create_directory(videos);
    const std::string killed = videos + "/2026-1-2-3-4-5.avi";
    const std::string finished = videos + "/2026-1-2-3-4-6.avi";
    ASSERT_TRUE(MakeKilledRecording(killed, 1000000));
    ASSERT_TRUE(MakeFinishedRecording(finished));
    const AviCheck before = CheckAvi(killed);
    const std::string finishedBytes = Contents(finished);

    WindowRect main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    EXPECT_TRUE(DismissBox(session, "Message")) << "the repair is not told";
    const AviCheck after = CheckAvi(killed);
    EXPECT_TRUE(after.decodedCleanly) << after.decodeErrors;
    EXPECT_EQ(after.videoFrames, before.videoFrames);
    EXPECT_NEAR(after.audioSeconds, after.videoSeconds, 1.0 / 30);
    EXPECT_EQ(Contents(finished), finishedBytes);
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));

    // Nothing is left to repair, and nothing is said at the next start.
    main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    ASSERT_NE(WaitForEmbeddedVideoWindow(session, main).id, 0u);
    EXPECT_EQ(session.FindWindow("Message", Millis(3000)).id, 0u);
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
