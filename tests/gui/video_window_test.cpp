// The live picture in the video window, its two places, and capture-size and device switching.
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "display/picture/nearest_sample.h"
#include "tests/support/control_window.h"

namespace orv::test {
namespace {

// Pixels of the stamp: on the red quadrant the text (10, 10, 255) and its anti-aliased edge
// lift blue and green above the quadrant's 0.
int StampPixels(const cv::Mat& picture, const cv::Rect& area) {
    return CountPixels(picture, area,
                       [](const cv::Vec3b& p) { return p[0] >= 4 && p[1] >= 4 && p[2] >= 200; });
}

TEST(VideoWindowTest, TestPictureShowsUprightAndShowTimeStampsItNearTheTopLeft) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    WindowRect main = live.main;
    WindowRect video = live.video;
    ASSERT_NE(video.id, 0u) << "no live test picture";

    const cv::Rect stampArea(16, 4, 200, 30);  // 320 x 240 doubled: text at (24, 24) on screen
    EXPECT_EQ(StampPixels(session.Screenshot(video), stampArea), 0);
    session.Click(main, kShowTimeButton.x, kShowTimeButton.y);
    EXPECT_TRUE(WaitUntil([&] { return StampPixels(session.Screenshot(video), stampArea) > 20; },
                          kWindowLimit))
        << "no stamp near the top-left";
    EXPECT_TRUE(ShowsTestPicture(session.Screenshot(video), 0));
    // At "2.0 MP" the stamp is drawn into the 1600 x 1200 picture (text at (60, 60), font
    // scaled 2.0), which the window shows shrunk to its size: at the same place on screen.
    session.Click(main, CaptureSizeButton("2.0 MP").x, CaptureSizeButton("2.0 MP").y);
    ASSERT_TRUE(WaitForTestPicture(session, video, 0));
    EXPECT_TRUE(WaitUntil([&] { return StampPixels(session.Screenshot(video), stampArea) > 20; },
                          kWindowLimit))
        << "no stamp near the top-left at 2.0 MP";
    EXPECT_EQ(StampPixels(session.Screenshot(video), cv::Rect(16, 100, 200, 30)), 0)
        << "stamp pixels below the stamp";
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// Starts the program, selects "outside" and waits for the separate window; id 0 when it did
// not come.
WindowRect StartWithOutsideWindow(GuiSession& session, WindowRect* main) {
    *main = StartControlWindow(session, "webcam");
    if (main->id == 0 || WaitForEmbeddedVideoWindow(session, *main).id == 0) {
        return {};
    }
    session.Click(*main, kOutsideButton.x, kOutsideButton.y);
    return session.FindWindow("Video Window", kWindowLimit);
}

bool WaitForOutsideSize(GuiSession& session, int width, int height) {
    return WaitUntil(
        [&] {
            WindowRect now = session.FindWindow("Video Window", Millis(0));
            return now.width == width && now.height == height;
        },
        kWindowLimit);
}

// Waits for the separate window to go and the picture to show in the control window again.
bool WaitForPictureBackInside(GuiSession& session, const WindowRect& main) {
    if (!WaitUntil([&] { return session.FindWindow("Video Window", Millis(0)).id == 0; },
                   kWindowLimit)) {
        return false;
    }
    WindowRect inside = WaitForEmbeddedVideoWindow(session, main);
    return inside.id != 0 && WaitForTestPicture(session, inside, 0);
}

TEST(VideoWindowTest, OutsideOpensVideoWindowAtTheCaptureSizeAndALeftClickBringsItBack) {
    GuiSession session;
    WindowRect main;
    WindowRect outside = StartWithOutsideWindow(session, &main);
    ASSERT_NE(outside.id, 0u) << "no separate \"Video Window\"";
    EXPECT_EQ(outside.width, 320);
    EXPECT_EQ(outside.height, 240);
    EXPECT_EQ(EmbeddedVideoWindow(session, main).id, 0u);
    EXPECT_TRUE(WaitForTestPicture(session, outside, 0));

    session.Click(main, CaptureSizeButton("300K").x, CaptureSizeButton("300K").y);
    EXPECT_TRUE(WaitForOutsideSize(session, 640, 480))
        << "the separate window does not follow the capture size";

    outside = session.FindWindow("Video Window", Millis(0));
    session.Click(outside, 20, 20, 3);  // a right click does nothing
    session.Click(outside, 20, 20, 1);
    EXPECT_TRUE(WaitForPictureBackInside(session, main));
    session.Click(main, kDefaultButton.x, kDefaultButton.y);  // already selected: no change
    EXPECT_NE(EmbeddedVideoWindow(session, main).id, 0u);
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// Escape in the separate window leaves it where it is, still following the capture size; its
// close button brings the picture back into the control window. Neither hides it.
TEST(VideoWindowTest, EscapeKeepsTheSeparateWindowAndItsCloseButtonBringsThePictureBack) {
    GuiSession session;
    WindowRect main;
    WindowRect outside = StartWithOutsideWindow(session, &main);
    ASSERT_NE(outside.id, 0u) << "no separate \"Video Window\"";
    ASSERT_TRUE(WaitForTestPicture(session, outside, 0));

    session.PressKey(outside, "Escape");
    session.Click(main, CaptureSizeButton("300K").x, CaptureSizeButton("300K").y);
    EXPECT_TRUE(WaitForOutsideSize(session, 640, 480))
        << "the separate window is gone after Escape";
    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_EQ(EmbeddedVideoWindow(session, main).id, 0u);

    session.CloseWindow(session.FindWindow("Video Window", Millis(0)));
    EXPECT_TRUE(WaitForPictureBackInside(session, main))
        << "the picture does not come back into the control window";
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// The capture-size picture of a fine camera (BGRx frames carry the test picture exactly, with
// every pixel whose x + y is even black) of fw x fh: the frame sampled by the still's nearest
// rule to W x H, rows counted from the bottom (at 100K every second pixel of the odd rows from
// the top: one colour per quadrant).
cv::Mat FineCapturePicture(int fw, int fh, int W, int H) {
    cv::Mat picture(H, W, CV_8UC3);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int sx = SampleIndex(x, W, fw);
            const int sy = fh - 1 - SampleIndex(H - 1 - y, H, fh);  // rows from the bottom
            const Bgr colour =
                (sx + sy) % 2 == 0 ? Bgr{0, 0, 0} : TestPictureBgr(0, sx, sy, fw, fh);
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(colour[0], colour[1], colour[2]);
        }
    }
    return picture;
}

// Pixels (one pixel in from the edges, where the filter reads beyond the picture) whose
// channels differ by more than tolerance.
int DifferingPixels(const cv::Mat& shown, const cv::Mat& expected, int tolerance) {
    if (shown.size() != expected.size()) {
        return shown.rows * shown.cols + 1;
    }
    int differing = 0;
    for (int y = 1; y + 1 < shown.rows; ++y) {
        for (int x = 1; x + 1 < shown.cols; ++x) {
            const cv::Vec3b a = shown.at<cv::Vec3b>(y, x);
            const cv::Vec3b b = expected.at<cv::Vec3b>(y, x);
            differing += std::abs(a[0] - b[0]) > tolerance || std::abs(a[1] - b[1]) > tolerance ||
                         std::abs(a[2] - b[2]) > tolerance;
        }
    }
    return differing;
}

constexpr const char* kFineCamera = "camera(fine):Fine Camera=BGRx:640x480@30";

// A camera frame larger than the capture size is shown as the capture-size picture a still
// holds, stretched over the window by the linear filter: at "100K" the 640 x 480 checkerboard
// becomes its 320 x 240 picture of every second pixel (one colour per quadrant) enlarged.
TEST(VideoWindowTest, AFrameLargerThanTheCaptureSizeShowsTheCaptureSizePicture) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, kFineCamera);
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    cv::Mat expected;
    cv::resize(FineCapturePicture(640, 480, 320, 240), expected, cv::Size(640, 480), 0, 0,
               cv::INTER_LINEAR);
    int differing = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            differing = DifferingPixels(session.Screenshot(live.video), expected, 4);
            return differing == 0;
        },
        kWindowLimit))
        << differing << " pixels differ from the still's picture enlarged";
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

// The separate window has the capture size and shows the capture-size picture pixel for
// pixel: the 640 x 480 checkerboard enlarged by the nearest rule, at "480K" (where the
// nearest filter enlarges the frame itself) and at "2.0 MP" (where the rule falls one below
// the exact quotient in places, so the picture is made at the capture size).
TEST(VideoWindowTest, TheSeparateWindowShowsTheCaptureSizePicturePixelForPixel) {
    GuiSession session;
    WindowRect main = StartControlWindow(session, kFineCamera);
    ASSERT_NE(main.id, 0u);
    ASSERT_NE(WaitForEmbeddedVideoWindow(session, main).id, 0u);
    session.Click(main, kOutsideButton.x, kOutsideButton.y);
    ASSERT_NE(session.FindWindow("Video Window", kWindowLimit).id, 0u);
    struct Step {
        const char* label;
        int width;
        int height;
    };
    for (const Step& step : {Step{"480K", 800, 600}, Step{"2.0 MP", 1600, 1200}}) {
        session.Click(main, CaptureSizeButton(step.label).x, CaptureSizeButton(step.label).y);
        ASSERT_TRUE(WaitForOutsideSize(session, step.width, step.height)) << step.label;
        const cv::Mat expected = FineCapturePicture(640, 480, step.width, step.height);
        int differing = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                WindowRect outside = session.FindWindow("Video Window", Millis(0));
                differing = DifferingPixels(session.Screenshot(outside), expected, 2);
                return differing == 0;
            },
            kWindowLimit))
            << step.label << ": " << differing << " pixels differ from the still's picture";
    }
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

TEST(VideoWindowTest, CaptureSizesSetRecordActivityAndTheCameraKeepsShowing) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    WindowRect main = live.main;
    WindowRect video = live.video;
    ASSERT_NE(video.id, 0u) << "no live test picture";
    const cv::Rect recordLabel(28, 8, 80, 22);
    int activeDark = DarkPixels(session.Screenshot(main), recordLabel);
    ASSERT_GT(activeDark, 10);

    struct Step {
        const char* label;
        bool recordActive;
    };
    for (const Step& step : {Step{"480K", false}, Step{"300K", true}, Step{"8.0 MP", false},
                             Step{"2.0 MP", false}, Step{"100K", true}}) {
        Point button = CaptureSizeButton(step.label);
        session.Click(main, button.x, button.y);
        EXPECT_TRUE(WaitUntil(
            [&] {
                int dark = DarkPixels(session.Screenshot(main), recordLabel);
                return step.recordActive ? dark >= activeDark * 3 / 4 : dark < activeDark / 4;
            },
            kWindowLimit))
            << step.label << ": " << DarkPixels(session.Screenshot(main), recordLabel) << " of "
            << activeDark;
        EXPECT_TRUE(WaitForTestPicture(session, video, 0)) << step.label;
    }
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// A device change goes back to 320 x 240 on the new camera, and the "Capture Size" group and
// "Record" say so, as after start-up: "100K" on and "Record" active, whatever was selected.
TEST(VideoWindowTest, ADeviceChangeSelects100KAndMakesRecordActive) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "two-webcams");
    WindowRect main = live.main;
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const cv::Rect recordLabel(28, 8, 80, 22);
    const int activeDark = DarkPixels(session.Screenshot(main), recordLabel);
    ASSERT_GT(activeDark, 10);
    EXPECT_EQ(SelectedCaptureSize(session.Screenshot(main)), "100K");

    session.Click(main, CaptureSizeButton("2.0 MP").x, CaptureSizeButton("2.0 MP").y);
    ASSERT_TRUE(WaitUntil(
        [&] {
            cv::Mat shot = session.Screenshot(main);
            return SelectedCaptureSize(shot) == "2.0 MP" &&
                   DarkPixels(shot, recordLabel) < activeDark / 4;
        },
        kWindowLimit));
    ASSERT_TRUE(ChooseNextVideoDevice(session, main)) << "the device menu does not open";
    ASSERT_TRUE(WaitForTestPicture(session, live.video, 1)) << "the second camera does not show";
    EXPECT_TRUE(WaitUntil(
        [&] {
            cv::Mat shot = session.Screenshot(main);
            return SelectedCaptureSize(shot) == "100K" &&
                   DarkPixels(shot, recordLabel) >= activeDark * 3 / 4;
        },
        kWindowLimit))
        << "selected: \"" << SelectedCaptureSize(session.Screenshot(main))
        << "\", Record label: " << DarkPixels(session.Screenshot(main), recordLabel) << " of "
        << activeDark;
    EXPECT_EQ(session.DeliveredSize(1), "320x240");
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// Each capture size asks the camera for the best offered size within it (width and height
// taken separately); for a request the camera does not offer it delivers the largest offered
// size within the request, the smallest offered one when none fits.
TEST(VideoWindowTest, CaptureSizesAskTheCameraForTheBestOfferedSize) {
    struct Step {
        const char* label;
        const char* delivered;
    };
    struct Case {
        const char* devices;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"webcam",
         {{"300K", "640x480"}, {"100K", "320x240"}, {"480K", "640x480"}, {"2.0 MP", "640x480"}}},
        {"large",
         {{"2.0 MP", "1280x1024"},
          {"1.3 MP", "640x480"},
          {"2.0 MP", "1280x1024"},
          {"100K", "640x480"}}},
        {"wide", {{"480K", "800x480"}}},
    };
    for (const Case& c : cases) {
        GuiSession session;
        LiveWindows live = StartWithLivePicture(session, c.devices);
        ASSERT_NE(live.video.id, 0u) << c.devices;
        for (const Step& step : c.steps) {
            Point button = CaptureSizeButton(step.label);
            session.Click(live.main, button.x, button.y);
            EXPECT_TRUE(
                WaitUntil([&] { return session.DeliveredSize(0) == step.delivered; }, kWindowLimit))
                << c.devices << " " << step.label << ": " << session.DeliveredSize(0);
        }
        EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0)) << c.devices;
    }
}

// Cameras of other kinds (compressed frames, sizes that match no capture size, one size in two
// formats) show the same upright picture, at a capture size that needs enlarging as well.
TEST(VideoWindowTest, OtherCamerasShowTheirPictureToo) {
    for (const char* devices : {"mjpeg", "large", "wide", "twoformats"}) {
        GuiSession session;
        LiveWindows live = StartWithLivePicture(session, devices);
        ASSERT_NE(live.video.id, 0u) << devices;
        Point button = CaptureSizeButton("1.3 MP");
        session.Click(live.main, button.x, button.y);
        EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << devices;
        EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0)) << devices;
    }
}

// A camera that fails after a few frames (as when it is unplugged) is reported, once, and the
// picture is not left frozen without a word; a size change rebuilds the camera, and a camera
// that fails again is reported again. The program neither crashes nor hangs.
TEST(VideoWindowTest, ACameraThatStopsIsReportedOnceAndASizeChangeRestartsIt) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "camera(fail-after=15):Flaky=YUY2:320x240");
    ASSERT_NE(live.video.id, 0u);
    EXPECT_TRUE(DismissBox(session, "Message")) << "the stop is not reported";
    EXPECT_EQ(session.FindWindow("Message", Millis(3000)).id, 0u) << "reported twice";
    Point button = CaptureSizeButton("300K");
    session.Click(live.main, button.x, button.y);
    EXPECT_TRUE(DismissBox(session, "Message")) << "the rebuilt camera's stop is not reported";
    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
