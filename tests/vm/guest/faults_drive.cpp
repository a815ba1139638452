// In the guest: faults that vivid's driver poses (scenarios/faults.sh loads it): errors while
// streaming and when streaming starts, the camera disconnected and the sound card removed
// during a recording. The recordings go to the results folder for the host to judge.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/support/control_window.h"
#include "tests/support/menus.h"
#include "tests/support/recordings.h"
#include "tests/vm/guest/support/guest_devices.h"

namespace orv::test::vm {
namespace {

namespace fs = std::filesystem;

constexpr Millis kNoSecondBox{3000};
const cv::Vec3b kBlue{255, 0, 0};  // vivid's second camera (scenarios/faults.sh)

bool WaitForColourBars(GuiSession& session, const WindowRect& video) {
    return WaitUntil([&] { return ShowsColourBars(session.Screenshot(video)); }, kWindowLimit);
}

// A box of either title; its title, or "" when none came within limit.
std::string WaitForAnyBox(GuiSession& session, Millis limit) {
    std::string title;
    WaitUntil(
        [&] {
            for (const char* name : {"Message", "Error"}) {
                if (session.FindWindow(name, Millis(0)).id != 0) {
                    title = name;
                    return true;
                }
            }
            return false;
        },
        limit);
    return title;
}

struct Started {
    WindowRect main;
    WindowRect video;
};

Started StartOnColourBars(GuiSession& session) {
    Started started;
    started.main = StartControlWindow(session, "");
    if (started.main.id != 0) {
        started.video = WaitForEmbeddedVideoWindow(session, started.main);
    }
    if (started.video.id != 0 && !WaitForColourBars(session, started.video)) {
        started.video = {};
    }
    return started;
}

// Starts a recording and waits until its file has grown; its path or an empty one.
fs::path StartRecording(GuiSession& session, const WindowRect& main) {
    session.Click(main, kRecordButton.x, kRecordButton.y);
    const fs::path file = WaitForRecordingFile(session);
    if (!file.empty()) {
        std::this_thread::sleep_for(Millis(4000));  // a few seconds of picture and sound
    }
    return file;
}

TEST(VividFaultsTest, StreamingErrorsInPreviewAreToldOnceAndTheProgramAnswers) {
    GuiSession session;
    const Started started = StartOnColourBars(session);
    ASSERT_NE(started.video.id, 0u) << "no picture of vivid";
    const WindowRect main = started.main;

    V4l2Ctl("/dev/video0", "-c inject_fatal_streaming_error=1");
    EXPECT_TRUE(DismissBox(session, "Message")) << "the stopped camera is not told";
    EXPECT_EQ(WaitForAnyBox(session, kNoSecondBox), "") << "told twice";
    const Point size = CaptureSizeButton("300K");
    session.Click(main, size.x, size.y);
    EXPECT_TRUE(WaitForColourBars(session, started.video)) << "a capture size does not restart it";

    // Streaming cannot start at a size switch: a message, and the window still answers.
    V4l2Ctl("/dev/video0", "-c inject_vidioc_streamon_error=1");
    const Point other = CaptureSizeButton("100K");
    session.Click(main, other.x, other.y);
    const std::string box = WaitForAnyBox(session, kWindowLimit);
    EXPECT_NE(box, "") << "a camera that cannot start streaming is not told";
    if (!box.empty()) {
        EXPECT_TRUE(DismissBox(session, box));
    }
    session.Click(main, size.x, size.y);
    EXPECT_TRUE(WaitForColourBars(session, started.video)) << "no picture after the failed start";
    HandBackPicture("faults-after-streamon-error", session.Screenshot(main));
    ASSERT_TRUE(session.SendSignal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0)) << "SIGTERM unanswered";
}

TEST(VividFaultsTest, ADisconnectDuringARecordingCompletesTheFileAndIsToldOnce) {
    GuiSession session;
    const Started started = StartOnColourBars(session);
    ASSERT_NE(started.video.id, 0u) << "no picture of vivid";
    const fs::path file = StartRecording(session, started.main);
    ASSERT_FALSE(file.empty()) << "no recording";
    V4l2Ctl("/dev/video0", "-c disconnect=1");
    EXPECT_TRUE(DismissBox(session, "Error")) << "the disconnect is not told";
    EXPECT_EQ(WaitForAnyBox(session, kNoSecondBox), "") << "told twice";
    EXPECT_TRUE(WaitUntil([&] { return EndsWithIndex(file.string()); }, kWindowLimit))
        << "file not completed";
    EXPECT_TRUE(HandBackFile(file.string(), "camera-disconnected.avi"));
    ASSERT_TRUE(session.SendSignal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0)) << "SIGTERM unanswered";
}

TEST(VividFaultsTest, TheSoundCardRemovedDuringARecordingCompletesTheFile) {
    // vivid's first camera may still be disconnected by the case above (then the program is
    // told so when it opens it); the second one (solid blue) is chosen.
    GuiSession session;
    const WindowRect main = StartControlWindow(session, "");
    ASSERT_NE(main.id, 0u) << "no control window";
    const std::string first = WaitForAnyBox(session, kWindowLimit);
    if (!first.empty()) {
        EXPECT_TRUE(DismissBox(session, first));
    }
    ASSERT_TRUE(ChooseInMenu(session, main, kVideoDeviceChoice, 1));
    Started started{main, WaitForEmbeddedVideoWindow(session, main)};
    ASSERT_NE(started.video.id, 0u) << "no video window";
    ASSERT_TRUE(WaitUntil([&] { return ShowsSolid(session.Screenshot(started.video), kBlue); },
                          kWindowLimit))
        << "no picture of vivid's second camera";
    const fs::path file = StartRecording(session, started.main);
    ASSERT_FALSE(file.empty()) << "no recording";
    ASSERT_TRUE(Shell("echo snd_aloop.0 > /sys/bus/platform/drivers/snd_aloop/unbind"));
    const std::string box = WaitForAnyBox(session, kWindowLimit);
    EXPECT_EQ(box, "Error") << "the lost sound card is not told";
    if (!box.empty()) {
        EXPECT_TRUE(DismissBox(session, box));
    }
    EXPECT_EQ(WaitForAnyBox(session, kNoSecondBox), "") << "told twice";
    EXPECT_TRUE(WaitUntil([&] { return EndsWithIndex(file.string()); }, kWindowLimit))
        << "file not completed";
    EXPECT_TRUE(HandBackFile(file.string(), "sound-card-removed.avi"));
    ASSERT_TRUE(session.SendSignal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0)) << "SIGTERM unanswered";
    Shell("echo snd_aloop.0 > /sys/bus/platform/drivers/snd_aloop/bind");
}

}  // namespace
}  // namespace orv::test::vm
