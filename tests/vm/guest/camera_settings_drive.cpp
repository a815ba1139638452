// In the guest: the settings frame behind "Property" on vivid's first camera. Its rows are
// vivid's controls; each kind of row is worked as a user would, and what it changed is read
// back from the driver (v4l2-ctl) and seen in vivid's picture: its brightness, its mirror
// image, the line "button pressed!" that vivid writes into its picture for 30 frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "capture/property_frame.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"
#include "tests/support/menus.h"
#include "tests/vm/guest/support/guest_devices.h"

namespace orv::test::vm {
namespace {

const std::string kCamera = "/dev/video0";
constexpr Point kPropertyButton{510, 19};
// The frame is put where it covers only a corner of the video window and lies wholly on the
// 1280 x 1024 screen (it shows sixteen rows: vivid has more).
constexpr int kFrameAsideX = 755;
constexpr int kFrameAsideY = 486;
constexpr int kSliderHighEnd = kFrameControlWidth - 8;
constexpr int kSliderLowEnd = 40;  // just right of the slider's value box
constexpr Millis kDriverLimit{20000};

// vivid's rows, in the driver's order: its user controls come first.
constexpr int kBrightnessRow = 0;
constexpr int kHueRow = 3;
constexpr int kAutoGainRow = 6;
constexpr int kGainRow = 7;
constexpr int kHorizontalFlipRow = 8;
constexpr int kButtonRow = 11;
constexpr int kMenuRow = 14;

Point RowControl(int row, int dx) {
    return {kFrameControlX + dx, kFrameFirstRowY + row * kFrameRowHeight + 12};
}

// The value box at the left end of a row's slider.
cv::Rect SliderValueBox(int row) {
    return {kFrameControlX + 2, kFrameFirstRowY + row * kFrameRowHeight + 2, 31, 20};
}

std::string Find(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
}

// The control's value as v4l2-ctl reads it back ("" when it cannot; a menu's value is followed
// by its item's name in brackets).
std::string DriverValue(const std::string& control) {
    return ControlValue(kCamera, control);
}

bool DriverHolds(const std::string& control, const std::string& value) {
    return WaitUntil([&] { return DriverValue(control) == value; }, kDriverLimit);
}

double Luma(const cv::Mat& picture, const cv::Rect& area) {
    const cv::Rect inside = area & cv::Rect(0, 0, picture.cols, picture.rows);
    if (inside.empty()) {
        return -1;
    }
    cv::Mat grey;
    cv::cvtColor(picture(inside), grey, cv::COLOR_BGR2GRAY);
    return cv::mean(grey)[0];
}

// The colour bars' lower part (below vivid's text), in the video window's left half: the
// frame covers the window's lower right corner.
double BarsLuma(const cv::Mat& picture) {
    return Luma(picture, {0, picture.rows * 5 / 8, picture.cols / 2, picture.rows / 8});
}

// The first and the last bar (white and black in vivid's 75% colour bars, the other way
// round in its mirror image), half way down the picture.
double FirstBarLuma(const cv::Mat& picture) {
    return Luma(picture, {picture.cols / 64, picture.rows / 2, picture.cols / 32, 20});
}
double LastBarLuma(const cv::Mat& picture) {
    return Luma(picture, {picture.cols * 61 / 64, picture.rows / 2, picture.cols / 32, 20});
}

// Rows of the picture's upper half that carry text: vivid writes its lines in white over the
// bars, which change brightness only at their seven edges.
int TextRows(const cv::Mat& picture) {
    if (picture.empty()) {
        return 0;
    }
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    int rows = 0;
    for (int y = 0; y < grey.rows / 2; ++y) {
        int edges = 0;
        for (int x = 1; x < grey.cols; ++x) {
            edges += std::abs(grey.at<uchar>(y, x) - grey.at<uchar>(y, x - 1)) > 60 ? 1 : 0;
        }
        rows += edges > 20 ? 1 : 0;
    }
    return rows;
}

// One program for all the tests here (a start costs half a minute under emulation), on vivid
// at "300K" (640 x 480 at 25 fps, shown as it comes), with the camera's frame open. The tests
// run in their order; each leaves the controls that later ones look at as it found them.
struct Program {
    GuiSession session;
    WindowRect main;
    WindowRect video;
    WindowRect frame;
    std::string failure;  // why the program or its frame is not there; "" when they are
};

std::string Start(Program& program) {
    GuiSession& session = program.session;
    const std::string card =
        Find(RunTool({"v4l2-ctl", "-d", kCamera, "--info"}).output, R"(Card type\s*:\s*(.*\S))");
    if (card.empty()) {
        return "vivid does not answer";
    }
    program.main = StartControlWindow(session, "");
    if (program.main.id == 0) {
        return "no control window";
    }
    program.video = WaitForEmbeddedVideoWindow(session, program.main);
    if (program.video.id == 0) {
        return "no video window";
    }
    const Point size = CaptureSizeButton("300K");
    session.Click(program.main, size.x, size.y);
    if (!WaitUntil([&] { return FirstBarLuma(session.Screenshot(program.video)) > 120; },
                   kWindowLimit)) {
        return "no colour bars from vivid";
    }
    session.Click(program.main, kPropertyButton.x, kPropertyButton.y);
    program.frame = FindPropertyFrame(session, kWindowLimit);
    if (program.frame.id == 0) {
        return "no settings frame for " + card;
    }
    if (program.frame.rootX != kFrameX || program.frame.rootY != kFrameY) {
        return "the frame is not at 30, 30";
    }
    session.Move(program.frame, kFrameAsideX, kFrameAsideY);
    program.frame = session.Refresh(program.frame);
    return "";
}

class CameraSettingsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        program_ = new Program();
        program_->failure = Start(*program_);
    }
    static void TearDownTestSuite() {
        delete program_;
        program_ = nullptr;
    }

    void SetUp() override { ASSERT_EQ(program_->failure, ""); }

    void TearDown() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        HandBackPicture(name + "-main", session_.Screenshot(main_));
        HandBackPicture(name + "-frame", session_.Screenshot(frame_));
    }

    void Click(const WindowRect& window, Point point) { session_.Click(window, point.x, point.y); }
    cv::Mat Picture() { return session_.Screenshot(video_); }

    // The frame as it shows now, once it is drawn: some text in the brightness row's value
    // box, and not a window still black.
    cv::Mat DrawnFrame() {
        cv::Mat shown;
        WaitUntil(
            [&] {
                shown = session_.Screenshot(frame_);
                const int dark = DarkPixels(shown, SliderValueBox(kBrightnessRow));
                return dark > 10 && dark < SliderValueBox(kBrightnessRow).area() / 3;
            },
            kWindowLimit);
        return shown;
    }

    static Program* program_;
    GuiSession& session_ = program_->session;
    const WindowRect& main_ = program_->main;
    const WindowRect& video_ = program_->video;
    const WindowRect& frame_ = program_->frame;
};

Program* CameraSettingsTest::program_ = nullptr;

// An integer row spans the control's range, no further; the driver takes each end and the
// picture follows the brightness. "Reset to defaults" brings the defaults back and presses
// none of vivid's buttons (one of them is "Disconnect").
TEST_F(CameraSettingsTest, IntegerRowsSpanTheDriversRangeAndReachThePicture) {
    const double before = BarsLuma(Picture());
    Click(frame_, RowControl(kBrightnessRow, kSliderHighEnd));
    for (int step = 0; step < 12; ++step) {
        session_.PressKey(frame_, "Right");
    }
    EXPECT_TRUE(DriverHolds("brightness", "255")) << "brightness " << DriverValue("brightness");
    EXPECT_TRUE(WaitUntil([&] { return BarsLuma(Picture()) > before + 40; }, kWindowLimit))
        << "the picture is not brighter: " << BarsLuma(Picture()) << " after " << before;
    Click(frame_, RowControl(kBrightnessRow, kSliderLowEnd));
    for (int step = 0; step < 15; ++step) {
        session_.PressKey(frame_, "Left");
    }
    EXPECT_TRUE(DriverHolds("brightness", "0")) << "brightness " << DriverValue("brightness");
    EXPECT_TRUE(WaitUntil([&] { return BarsLuma(Picture()) < before - 40; }, kWindowLimit))
        << "the picture is not darker: " << BarsLuma(Picture()) << " after " << before;

    Click(frame_, RowControl(kHueRow, kSliderLowEnd));
    for (int step = 0; step < 15; ++step) {
        session_.PressKey(frame_, "Left");
    }
    EXPECT_TRUE(DriverHolds("hue", "-128")) << "hue " << DriverValue("hue");

    Click(frame_, {frame_.width - 80, frame_.height - 24});  // "Reset to defaults"
    EXPECT_TRUE(DriverHolds("brightness", "128"));
    EXPECT_TRUE(DriverHolds("hue", "0"));
    // A pressed "Disconnect" would leave the node answering nothing.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(DriverValue("brightness"), "128") << "a button was pressed";
}

// A check row is the driver's boolean: vivid's horizontal flip mirrors its picture.
TEST_F(CameraSettingsTest, ABooleanRowReachesTheDriverAndMirrorsThePicture) {
    ASSERT_GT(FirstBarLuma(Picture()), LastBarLuma(Picture()) + 60);
    Click(frame_, RowControl(kHorizontalFlipRow, 8));
    EXPECT_TRUE(DriverHolds("horizontal_flip", "1"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const cv::Mat picture = Picture();
            return LastBarLuma(picture) > FirstBarLuma(picture) + 60;
        },
        kWindowLimit))
        << "the picture is not mirrored";
    Click(frame_, RowControl(kHorizontalFlipRow, 8));
    EXPECT_TRUE(DriverHolds("horizontal_flip", "0"));
}

// The gain row is inactive while "Gain, Automatic" governs it, and active (and taken by the
// driver) once that is off.
TEST_F(CameraSettingsTest, AGovernedRowIsInactiveUntilItsGovernorIsOff) {
    const cv::Mat shown = DrawnFrame();
    const int activeDark = DarkPixels(shown, SliderValueBox(kBrightnessRow));
    ASSERT_GT(activeDark, 5) << "no value shown in the brightness row";
    EXPECT_LT(DarkPixels(shown, SliderValueBox(kGainRow)), activeDark / 4)
        << "the gain row is active while the automatic gain is on";
    Click(frame_, RowControl(kAutoGainRow, 8));
    EXPECT_TRUE(DriverHolds("gain_automatic", "0"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return DarkPixels(session_.Screenshot(frame_), SliderValueBox(kGainRow)) >=
                   activeDark * 3 / 4;
        },
        kWindowLimit))
        << "the gain row stays inactive";
    Click(frame_, RowControl(kGainRow, kSliderHighEnd));
    for (int step = 0; step < 12; ++step) {
        session_.PressKey(frame_, "Right");
    }
    EXPECT_TRUE(DriverHolds("gain", "255")) << "gain " << DriverValue("gain");
    Click(frame_, RowControl(kAutoGainRow, 8));
    EXPECT_TRUE(DriverHolds("gain_automatic", "1"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return DarkPixels(session_.Screenshot(frame_), SliderValueBox(kGainRow)) <
                   activeDark / 4;
        },
        kWindowLimit))
        << "the gain row stays active under the automatic gain";
}

// A menu row offers the driver's items (vivid's "Menu Item 1", "3" and "4": 2 is a gap); the
// next item after "Menu Item 3" is 4.
TEST_F(CameraSettingsTest, AMenuRowChoosesTheDriversItems) {
    ASSERT_EQ(DriverValue("menu"), "3 (Menu Item 3)");
    ASSERT_TRUE(ChooseInMenu(session_, frame_, RowControl(kMenuRow, 100), 1));
    EXPECT_TRUE(DriverHolds("menu", "4 (Menu Item 4)")) << "menu " << DriverValue("menu");
}

// A button row runs the driver's action: vivid's "Button" writes "button pressed!" into the
// next 30 frames of its picture (1.2 s at 25 fps).
TEST_F(CameraSettingsTest, AButtonRowRunsTheDriversAction) {
    int before = 0;
    for (int look = 0; look < 5; ++look) {
        before = std::max(before, TextRows(Picture()));
    }
    ASSERT_GT(before, 0) << "no text in vivid's picture";
    Click(frame_, RowControl(kButtonRow, 100));
    int most = 0;
    cv::Mat pressed;
    WaitUntil(
        [&] {
            const cv::Mat picture = Picture();
            if (TextRows(picture) > most) {
                most = TextRows(picture);
                pressed = picture;
            }
            return most > before + 5;
        },
        Millis(10000));
    HandBackPicture("button-pressed", pressed);
    EXPECT_GT(most, before + 5) << "no new line of text in the picture";
}

// Last: the program ends as usual with the camera's frame open.
TEST_F(CameraSettingsTest, TheProgramEndsWithTheFrameOpen) {
    EXPECT_EQ(CloseWithEscape(session_, main_), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test::vm
