// In the guest: vivid's two cameras and the loopback card in the program's lists, the chosen
// camera disconnected by its driver, vivid removed and loaded again while the program runs.
// scenarios/lists.sh loads the drivers first: camera 0 shows vivid's colour bars, camera 1
// solid blue, both without vivid's text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "tests/support/control_window.h"
#include "tests/support/menus.h"
#include "tests/vm/guest/support/guest_devices.h"

namespace orv::test::vm {
namespace {

using Clock = std::chrono::steady_clock;

const cv::Vec3b kBlue{255, 0, 0};
constexpr Millis kListLimit{30000};

bool WaitForPicture(GuiSession& session, const WindowRect& video,
                    const std::function<bool(const cv::Mat&)>& shows) {
    return WaitUntil([&] { return shows(session.Screenshot(video)); }, kWindowLimit);
}

// Prints the video device nodes the program holds open, for the log.
void PrintHeldNodes(const char* when) {
    std::printf("video nodes the program holds %s:\n", when);
    std::fflush(stdout);
    Shell("ls -l /proc/$(pidof orvanta)/fd | grep -e /dev/video >&2; exit 1");
}

bool Blue(const cv::Mat& picture) {
    return ShowsSolid(picture, kBlue);
}

// The inside of the choice's box, grey, clear of the focus frame: the chosen item's name.
cv::Mat ChoiceText(GuiSession& session, const WindowRect& main, Point choice) {
    const cv::Mat window = session.Screenshot(main);
    const cv::Rect text(choice.x - 62, choice.y - 8, 100, 16);
    cv::Mat grey;
    if ((text & cv::Rect(0, 0, window.cols, window.rows)) == text) {
        cv::cvtColor(window(text), grey, cv::COLOR_BGR2GRAY);
    }
    return grey;
}

// Whether the choice shows an item: dark text in its box (a choice without items shows none).
// Read from the window alone: a menu that cannot open costs a wait.
bool ChoiceShowsItem(GuiSession& session, const WindowRect& main, Point choice) {
    const cv::Mat text = ChoiceText(session, main, choice);
    return !text.empty() && cv::countNonZero(text < 100) > 10;
}

// Seconds until the choice shows an item (item true) or none, or nothing within kListLimit.
std::optional<double> SecondsUntilChoiceShows(GuiSession& session, const WindowRect& main,
                                              Point choice, bool item) {
    const auto start = Clock::now();
    if (!WaitUntil([&] { return ChoiceShowsItem(session, main, choice) == item; }, kListLimit)) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(VividListsTest, BothCamerasAndTheSoundCardAreListed) {
    GuiSession session;
    const auto started = Clock::now();
    const WindowRect main = StartControlWindow(session, "");
    ASSERT_NE(main.id, 0u) << "no control window";
    std::printf("control window after %.1f s\n",
                std::chrono::duration<double>(Clock::now() - started).count());
    const WindowRect video = WaitForEmbeddedVideoWindow(session, main);
    ASSERT_NE(video.id, 0u) << "no video window";
    ASSERT_TRUE(WaitForPicture(session, video, ShowsColourBars))
        << "no picture of vivid's first camera";
    HandBackPicture("lists-first-camera", session.Screenshot(main));

    // Both cameras listed and each one shows its own picture.
    const int twoCameras = MenuHeight(session, main, kVideoDeviceChoice);
    ASSERT_GT(twoCameras, 0) << "the \"Video Device\" menu does not open";
    ASSERT_GT(MenuHeight(session, main, kAudioDeviceChoice), 0)
        << "the \"Audio Device\" menu does not open";
    ASSERT_TRUE(ChooseInMenu(session, main, kVideoDeviceChoice, 1));
    EXPECT_TRUE(WaitForPicture(session, video, Blue)) << "the second camera does not show";
    ASSERT_TRUE(ChooseInMenu(session, main, kVideoDeviceChoice, -1));
    ASSERT_TRUE(WaitForPicture(session, video, ShowsColourBars)) << "the first camera is not back";
    PrintHeldNodes("after the camera switches");

    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// On a program that has not switched cameras (a switch leaves device handles open, see the
// first test's log), the disconnected camera is let go, so that its driver can be reloaded.
TEST(VividListsTest, TheDisconnectedCameraIsLetGoAndOpenedAgainAfterItsDriverIsReloaded) {
    GuiSession session;
    const WindowRect main = StartControlWindow(session, "");
    ASSERT_NE(main.id, 0u) << "no control window";
    const WindowRect video = WaitForEmbeddedVideoWindow(session, main);
    ASSERT_NE(video.id, 0u) << "no video window";
    ASSERT_TRUE(WaitForPicture(session, video, ShowsColourBars))
        << "no picture of vivid's first camera";
    const int twoCameras = MenuHeight(session, main, kVideoDeviceChoice);
    ASSERT_GT(twoCameras, 0) << "the \"Video Device\" menu does not open";

    // The chosen camera disconnected by its driver: told once. vivid's disconnect leaves its
    // device node in place (no udev event), so the list keeps it until the module goes.
    V4l2Ctl("/dev/video0", "-c disconnect=1");
    EXPECT_TRUE(DismissBox(session, "Message")) << "the user is not told";
    EXPECT_EQ(session.FindWindow("Message", Millis(3000)).id, 0u) << "told twice";
    PrintHeldNodes("after the disconnect");

    // The program has let go: the module can go and both cameras leave the list; once it is
    // back they return and the chosen one is opened again by itself (both lose vivid's text
    // and camera 1 turns blue again at once, so a picture of colour bars is camera 0's).
    ASSERT_TRUE(Shell(
        "for i in $(seq 100); do modprobe -r vivid && exit 0; sleep 0.2; done; "
        "for p in /proc/[0-9]*; do ls -l $p/fd 2>/dev/null | grep -q -e video -e media "
        "&& echo holder: $p $(cat $p/comm) && ls -l $p/fd | grep -e video -e media; done; exit 1"))
        << "vivid stays in use: the program did not let go of its disconnected camera";
    const std::optional<double> gone =
        SecondsUntilChoiceShows(session, main, kVideoDeviceChoice, false);
    ASSERT_TRUE(gone) << "the removed cameras stay in \"Video Device\"";
    std::printf("vivid removed: \"Video Device\" empty after %.1f s\n", *gone);
    EXPECT_LT(*gone, 1.0) << "the cameras leave the list late";
    EXPECT_EQ(MenuHeight(session, main, kVideoDeviceChoice), 0)
        << "a camera stays in \"Video Device\"";
    ASSERT_TRUE(
        Shell("modprobe vivid n_devs=2 node_types=0x1,0x1 && "
              "v4l2-ctl -d /dev/video0 -c osd_text_mode=2 && "
              "v4l2-ctl -d /dev/video1 -c osd_text_mode=2 -c test_pattern=9"));
    const auto loaded = Clock::now();
    const std::optional<double> back =
        SecondsUntilChoiceShows(session, main, kVideoDeviceChoice, true);
    ASSERT_TRUE(back) << "the cameras do not come back to \"Video Device\"";
    std::printf("vivid loaded again: a camera listed after %.1f s\n", *back);
    EXPECT_LT(*back, 1.0) << "the cameras come back to the list late";
    EXPECT_TRUE(WaitUntil(
        [&] { return MenuHeight(session, main, kVideoDeviceChoice) == twoCameras; }, kListLimit))
        << "not both cameras back in \"Video Device\"";
    std::printf("both cameras listed after %.1f s\n",
                std::chrono::duration<double>(Clock::now() - loaded).count());
    EXPECT_TRUE(WaitForPicture(session, video, ShowsColourBars))
        << "the chosen camera is not opened again";
    std::this_thread::sleep_for(Millis(3000));
    EXPECT_TRUE(ShowsColourBars(session.Screenshot(video))) << "another camera was opened";
    HandBackPicture("lists-opened-again", session.Screenshot(main));

    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test::vm
