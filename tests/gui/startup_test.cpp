// Start-up and shutdown of the real program on a virtual display with the test devices.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "tests/support/gui_session.h"

namespace orv::test {
namespace {

// Upper limits for waiting: the first for windows and their drawing, the second for the process to
// end after a key press.
constexpr Millis kStartLimit{60000};
constexpr Millis kExitLimit{30000};

// All three channels must be below 8: (7, 7, 7) is black, (0, 0, 8) is not.
bool IsBlack(const cv::Vec3b& pixel) {
    return pixel[0] < 8 && pixel[1] < 8 && pixel[2] < 8;
}

TEST(StartupTest, WithoutVideoDeviceOnlyTheNoCameraBoxShowsAndTheProcessEndsWithZero) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    ASSERT_TRUE(session.StartProgram("microphone"));  // an audio device alone does not help
    WindowRect box = session.FindWindow("Message", kStartLimit);
    ASSERT_NE(box.id, 0u) << "no \"Message\" box";
    // A zero wait is enough because the box is already up: this looks at what is on screen at that
    // moment.
    EXPECT_EQ(session.FindWindow("Orvanta", Millis(0)).id, 0u);
    session.PressKey(box, "Return");
    // An optional holding 0 is expected, so both another exit code and no exit within the limit
    // fail.
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
}

TEST(StartupTest, ControlWindowShowsWithTheVideoWindowInsideAndEscapeEndsWithZero) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    ASSERT_TRUE(session.StartProgram("webcam"));
    WindowRect main = session.FindWindow("Orvanta", kStartLimit);
    ASSERT_NE(main.id, 0u) << "no control window";
    EXPECT_EQ(main.width, 800);
    EXPECT_EQ(main.height, 600);

    WindowRect video;
    // The child window is recognised by its size alone. The lambda fills video by reference, and
    // the ASSERT keeps the position checks from reading an unset one.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const WindowRect& child : session.Children(main)) {
                if (child.width == 640 && child.height == 480) {
                    video = child;
                    return true;
                }
            }
            return false;
        },
        kStartLimit))
        << "no 640 x 480 video window inside the control window";
    EXPECT_EQ(video.x, 132);
    EXPECT_EQ(video.y, 105);

    // The buttons get drawn, and the frame of the video box shows around the video window.
    cv::Mat shot;
    // Repeated because a window can exist before its content is drawn; an empty screenshot counts
    // as not ready. Pixels are given as (row, column), so (102, 129) lies 3 left of and 3 above
    // the video window's corner at x = 132, y = 105.
    EXPECT_TRUE(WaitUntil(
        [&] {
            shot = session.Screenshot(main);
            return !shot.empty() && !IsBlack(shot.at<cv::Vec3b>(19, 68)) &&
                   !IsBlack(shot.at<cv::Vec3b>(102, 129));
        },
        kStartLimit));
    // Also reached when the wait above ran out, so the picture then shows the last state seen.
    cv::imwrite(session.Folder() + "/control-window.png", shot);

    session.PressKey(main, "Escape");
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
