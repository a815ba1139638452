// The camera's and the compressors' settings frames, in the real program on the test devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/property_frame.h"
#include "platform/media/filter_settings/filter_settings.h"
#include "platform/media/media.h"
#include "tests/support/avi_check.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"
#include "tests/support/recordings.h"
#include "tests/support/setting_index.h"

namespace orv::test {
namespace {

constexpr Point kPropertyButton{510, 19};
constexpr Point kCompressorSetupButton{359, 74};
const cv::Rect kPropertyLabel(470, 8, 80, 22);
const cv::Rect kSnapShotLabel(138, 8, 80, 22);
const cv::Rect kVideoDeviceText(42, 64, 115, 20);
const cv::Rect kVideoCompressorText(192, 64, 115, 20);
// Where frames are put aside so that they cover nothing of the control window (which the
// virtual display shows at its top left) and lie wholly on the 1280 x 1024 screen; a second
// one goes to the right of the first.
constexpr int kAsideX = 0;
constexpr int kAsideY = 640;
constexpr int kSecondAsideX = 560;
// Clicks this far inside a slider's right end take it to about its maximum.
constexpr int kSliderHighEnd = kFrameControlWidth - 8;

// The centre of row `row`'s control, at dx from the control's left end.
Point RowControl(int row, int dx) {
    return {kFrameControlX + dx, kFrameFirstRowY + row * kFrameRowHeight + 12};
}

// The test camera's rows, in the order its element declares them.
constexpr int kBrightnessRow = 0;
constexpr int kNegativeRow = 1;

const PictureControls kNegativeOnly{0, true, ColourFilter::kNone};

// Ticks "Negative" in the test camera's frame and waits until the video window shows the
// negative picture.
bool TurnNegative(GuiSession& session, const WindowRect& frame, const WindowRect& video) {
    Point negative = RowControl(kNegativeRow, 8);
    session.Click(frame, negative.x, negative.y);
    return WaitUntil(
        [&] { return ShowsTestPicture(session.Screenshot(video), 0, 40, kNegativeOnly); },
        kWindowLimit);
}

// What a widget's label looks like now, against how dark it is when active.
class Activity {
  public:
    Activity(GuiSession& session, const WindowRect& main, const cv::Rect& label)
        : session_(session), main_(main), label_(label) {}
    // Waits until the active label is drawn (some dark text, not a window still black) and
    // takes it as the measure of "active".
    bool WaitDrawn() {
        return WaitUntil(
            [&] {
                activeDark_ = Dark();
                return activeDark_ > 10 && activeDark_ < label_.area() / 2;
            },
            kWindowLimit);
    }
    bool WaitActive() {
        return WaitUntil([&] { return Dark() >= activeDark_ * 3 / 4; }, kWindowLimit);
    }
    bool WaitInactive() {
        return WaitUntil([&] { return Dark() < activeDark_ / 4; }, kWindowLimit);
    }
    // For messages: how dark the label is now, of how dark when active.
    std::string Now() { return std::to_string(Dark()) + " of " + std::to_string(activeDark_); }

  private:
    int Dark() { return DarkPixels(session_.Screenshot(main_), label_); }
    GuiSession& session_;
    WindowRect main_;
    cv::Rect label_;
    int activeDark_ = 0;
};

// Presses "Property" and waits for the camera's frame, which has no title; once found, the
// frame is moved aside (it covers the control window's top row). The rectangle is where the
// frame first stood; its id is 0 when no frame came.
WindowRect OpenCameraFrame(GuiSession& session, const WindowRect& main) {
    session.Click(main, kPropertyButton.x, kPropertyButton.y);
    WindowRect frame = FindPropertyFrame(session);
    if (frame.id != 0) {
        session.Move(frame, kAsideX, kAsideY);
    }
    return frame;
}

bool WaitForFrames(GuiSession& session, size_t count) {
    return WaitUntil([&] { return PropertyFrames(session).size() == count; }, kWindowLimit);
}

// Closes a frame with Escape, as its window's close box does, and waits until it is gone.
bool CloseFrame(GuiSession& session, const WindowRect& frame) {
    session.PressKey(frame, "Escape");
    return WaitUntil([&] { return session.Refresh(frame).id == 0; }, kWindowLimit);
}

// The number of rows the frame of a compressor from the catalogue shows; 0 when it has none.
size_t RowsOfCompressor(int index) {
    media::Initialize();
    std::unique_ptr<media::FilterSettings> settings = media::FilterSettings::Open(
        media::BindDevice(media::DeviceCategory::VideoCompressor, index));
    return settings != nullptr ? settings->Settings().size() : 0;
}

int FrameHeightFor(size_t rows) {
    const int shown = static_cast<int>(std::min<size_t>(rows, kFrameVisibleRows));
    return kFrameFirstRowY + shown * kFrameRowHeight + 10 + 28 + 10;
}

// Records for about `seconds` and stops; the file, or an empty path when none came. The
// recording is complete once the controls it made inactive are active again.
std::filesystem::path Record(GuiSession& session, const WindowRect& main, Activity& snapShot,
                             int seconds) {
    const std::vector<std::filesystem::path> before = Videos(session);
    session.Click(main, kRecordButton.x, kRecordButton.y);
    std::filesystem::path file = WaitForRecordingFile(session, before);
    if (file.empty() || !snapShot.WaitInactive()) {
        return {};
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    session.Click(main, kRecordButton.x, kRecordButton.y);
    return snapShot.WaitActive() ? file : std::filesystem::path();
}

// The mean size of the video stream's packets, as ffprobe reads them; 0 when it reads none.
double MeanVideoPacketBytes(const std::filesystem::path& file) {
    ToolResult sizes = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "packet=size", "-of", "csv=p=0", file.string()});
    std::istringstream lines(sizes.output);
    double total = 0;
    long packets = 0;
    for (long size = 0; lines >> size; ++packets) {
        total += static_cast<double>(size);
    }
    return sizes.exitCode == 0 && packets > 0 ? total / static_cast<double>(packets) : 0.0;
}

TEST(PropertyPagesTest, CameraFrameOpensAtItsPlaceAppliesChangesLiveAndHoldsItsControls) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    Activity property(session, live.main, kPropertyLabel);
    Activity videoDevice(session, live.main, kVideoDeviceText);
    ASSERT_TRUE(property.WaitDrawn());
    ASSERT_TRUE(videoDevice.WaitDrawn());

    WindowRect frame = OpenCameraFrame(session, live.main);
    ASSERT_NE(frame.id, 0u) << "no camera frame";
    EXPECT_EQ(frame.rootX, 30);
    EXPECT_EQ(frame.rootY, 30);
    EXPECT_TRUE(property.WaitInactive()) << "\"Property\" stays active: " << property.Now();
    EXPECT_TRUE(videoDevice.WaitInactive())
        << "\"Video Device\" stays active: " << videoDevice.Now();
    session.Click(live.main, kPropertyButton.x, kPropertyButton.y);  // inactive: no second frame

    // Each change shows in the live picture while the frame stays open.
    EXPECT_TRUE(TurnNegative(session, frame, live.video)) << "the picture did not turn negative";

    Point reset{frame.width - 80, frame.height - 24};
    session.Click(frame, reset.x, reset.y);
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "the defaults did not come back";

    Point brightest = RowControl(kBrightnessRow, kSliderHighEnd);
    session.Click(frame, brightest.x, brightest.y);
    EXPECT_TRUE(WaitUntil(
        [&] {
            cv::Mat shot = session.Screenshot(live.video);
            // The red quadrant's centre gains green and blue as the brightness rises.
            return !shot.empty() && shot.at<cv::Vec3b>(shot.rows / 4, shot.cols / 4)[1] > 150;
        },
        kWindowLimit))
        << "the brightness did not change the picture";
    EXPECT_EQ(PropertyFrames(session).size(), 1u);

    ASSERT_TRUE(CloseFrame(session, frame));
    EXPECT_TRUE(property.WaitActive()) << "\"Property\" did not come back: " << property.Now();
    EXPECT_TRUE(videoDevice.WaitActive())
        << "\"Video Device\" did not come back: " << videoDevice.Now();
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

// A capture-size change rebuilds the camera behind an open frame: the frame keeps the filter
// it shows alive and usable, and ends as usual.
TEST(PropertyPagesTest, CameraRebuiltBehindItsOpenFrameLeavesTheFrameWorking) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    Activity property(session, live.main, kPropertyLabel);
    ASSERT_TRUE(property.WaitDrawn());
    WindowRect frame = OpenCameraFrame(session, live.main);
    ASSERT_NE(frame.id, 0u) << "no camera frame";

    const Point size = CaptureSizeButton("300K");
    session.Click(live.main, size.x, size.y);
    ASSERT_TRUE(WaitUntil([&] { return session.DeliveredSize(0) == "640x480"; }, kWindowLimit));
    ASSERT_TRUE(WaitForTestPicture(session, live.video, 0));
    Point negative = RowControl(kNegativeRow, 8);
    session.Click(frame, negative.x, negative.y);
    Point reset{frame.width - 80, frame.height - 24};
    session.Click(frame, reset.x, reset.y);
    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0));

    ASSERT_TRUE(CloseFrame(session, frame));
    EXPECT_TRUE(property.WaitActive()) << "\"Property\" did not come back: " << property.Now();
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

TEST(PropertyPagesTest, CompressorFramesShowTheSelectedCompressorAndSeveralCanBeOpen) {
    // The frame of the selected compressor is told from the first one's by its rows.
    const size_t rows = RowsOfCompressor(1);
    ASSERT_GT(rows, 0u) << "no second compressor with settings";
    ASSERT_NE(FrameHeightFor(rows), FrameHeightFor(RowsOfCompressor(0)));
    GuiSession session;
    WindowRect main = StartWithLivePicture(session, "webcam").main;
    ASSERT_NE(main.id, 0u);
    Activity choice(session, main, kVideoCompressorText);
    ASSERT_TRUE(choice.WaitDrawn());
    SelectCompressor(session, main, 1);

    std::vector<WindowRect> frames;
    for (int opened = 1; opened <= 2; ++opened) {
        session.Click(main, kCompressorSetupButton.x, kCompressorSetupButton.y);
        ASSERT_TRUE(WaitForFrames(session, static_cast<size_t>(opened)))
            << "frame " << opened << " did not open";
        for (const WindowRect& frame : PropertyFrames(session)) {
            if (frame.rootX == 30) {
                EXPECT_EQ(frame.rootY, 30);
                EXPECT_EQ(frame.height, FrameHeightFor(rows)) << "not one row per setting";
                session.Move(frame, opened == 1 ? kAsideX : kSecondAsideX, kAsideY);
                frames.push_back(frame);
            }
        }
        EXPECT_TRUE(choice.WaitInactive()) << "\"Video Compressor\" stays active: " << choice.Now();
    }
    ASSERT_EQ(frames.size(), 2u);
    for (const WindowRect& frame : frames) {
        EXPECT_TRUE(CloseFrame(session, frame));
    }
    EXPECT_TRUE(choice.WaitActive()) << "\"Video Compressor\" did not come back: " << choice.Now();
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

TEST(PropertyPagesTest, CameraThatFailedShowsNothingAndItsControlsComeBack) {
    GuiSession session;
    WindowRect main =
        StartControlWindow(session, "camera(unavailable):Gone Cam=YUY2:320x240; microphone");
    ASSERT_NE(main.id, 0u);
    ASSERT_NE(WaitForEmbeddedVideoWindow(session, main).id, 0u);
    Activity property(session, main, kPropertyLabel);
    ASSERT_TRUE(property.WaitDrawn());
    const size_t windows = session.TopLevelWindows();

    session.Click(main, kPropertyButton.x, kPropertyButton.y);
    EXPECT_TRUE(property.WaitActive());
    EXPECT_EQ(session.TopLevelWindows(), windows);
    EXPECT_TRUE(PropertyFrames(session).empty());
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

TEST(PropertyPagesTest, ClosingTheProgramWithFramesOpenEndsWithZero) {
    GuiSession session;
    WindowRect main = StartWithLivePicture(session, "webcam").main;
    ASSERT_NE(main.id, 0u);
    WindowRect camera = OpenCameraFrame(session, main);
    ASSERT_NE(camera.id, 0u);
    session.Click(main, kCompressorSetupButton.x, kCompressorSetupButton.y);
    EXPECT_TRUE(WaitForFrames(session, 2)) << "no compressor frame beside the camera's";
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// During a recording the camera's frame shows the recording camera: what it changes is in the
// recorded picture, and closing it gives "Video Device" back although the recording goes on.
TEST(PropertyPagesTest, CameraFrameDuringARecordingChangesTheRecordedPicture) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    Activity snapShot(session, live.main, kSnapShotLabel);
    Activity property(session, live.main, kPropertyLabel);
    Activity videoDevice(session, live.main, kVideoDeviceText);
    ASSERT_TRUE(snapShot.WaitDrawn());
    ASSERT_TRUE(property.WaitDrawn());
    ASSERT_TRUE(videoDevice.WaitDrawn());

    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    const std::filesystem::path file = WaitForRecordingFile(session);
    ASSERT_FALSE(file.empty()) << "no recording file";
    ASSERT_TRUE(videoDevice.WaitInactive());
    WindowRect frame = OpenCameraFrame(session, live.main);
    ASSERT_NE(frame.id, 0u) << "no camera frame during the recording";
    EXPECT_EQ(frame.rootX, 30);
    EXPECT_EQ(frame.rootY, 30);
    EXPECT_TRUE(property.WaitInactive()) << property.Now();

    EXPECT_TRUE(TurnNegative(session, frame, live.video))
        << "the recorded frames did not turn negative";
    ASSERT_TRUE(CloseFrame(session, frame));
    EXPECT_TRUE(property.WaitActive()) << property.Now();
    EXPECT_TRUE(videoDevice.WaitActive()) << videoDevice.Now();
    EXPECT_TRUE(snapShot.WaitInactive()) << "the recording ended: " << snapShot.Now();

    std::this_thread::sleep_for(std::chrono::seconds(2));  // negative frames for the file
    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    EXPECT_TRUE(snapShot.WaitActive()) << "the recording did not end";
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));

    EXPECT_EQ(DecodeErrors(file.string()), "");
    const FirstAndLast pictures = DecodeFirstAndLastFrame(file.string(), 320, 240);
    EXPECT_TRUE(ShowsTestPicture(pictures.first, 0)) << "the file does not begin as it was";
    EXPECT_TRUE(ShowsTestPicture(pictures.last, 0, 40, kNegativeOnly))
        << "the change made in the frame is not in the file";
}

TEST(PropertyPagesTest, ClosingTheProgramDuringARecordingWithTheCameraFrameOpenCompletesTheFile) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    const std::filesystem::path file = WaitForRecordingFile(session);
    ASSERT_FALSE(file.empty()) << "no recording file";
    WindowRect frame = OpenCameraFrame(session, live.main);
    ASSERT_NE(frame.id, 0u) << "no camera frame during the recording";
    std::this_thread::sleep_for(std::chrono::seconds(1));  // some frames for the file
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
    const AviFacts facts = ProbeAvi(file.string());
    EXPECT_TRUE(facts.readable);
    EXPECT_EQ(facts.Count("video"), 1);
    EXPECT_EQ(DecodeErrors(file.string()), "");
}

// The quality set in the JPEG encoder's frame is kept by the compressor and reaches the next
// recording: its frames are larger than those of one made before.
TEST(PropertyPagesTest, RaisingJpegQualityInItsFrameMakesTheNextRecordingLarger) {
    const int jpeg = CompressorIndex("JPEG image encoder");
    ASSERT_GE(jpeg, 0);
    std::unique_ptr<media::FilterSettings> settings = media::FilterSettings::Open(
        media::BindDevice(media::DeviceCategory::VideoCompressor, jpeg));
    ASSERT_NE(settings, nullptr);
    const int qualityRow = static_cast<int>(SettingIndex(*settings, "quality"));
    ASSERT_EQ(settings->Settings()[static_cast<size_t>(qualityRow)].maximum, 100);

    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    Activity snapShot(session, live.main, kSnapShotLabel);
    ASSERT_TRUE(snapShot.WaitDrawn());
    SelectCompressor(session, live.main, jpeg);
    // The stamp's edges are where a JPEG's quality shows most.
    session.Click(live.main, kShowTimeButton.x, kShowTimeButton.y);
    const std::filesystem::path before = Record(session, live.main, snapShot, 3);
    ASSERT_FALSE(before.empty()) << "no first recording";

    session.Click(live.main, kCompressorSetupButton.x, kCompressorSetupButton.y);
    WindowRect frame = FindPropertyFrame(session);
    ASSERT_NE(frame.id, 0u) << "no frame of the JPEG encoder";
    session.Move(frame, kAsideX, kAsideY);
    Point highest = RowControl(qualityRow, kSliderHighEnd);
    session.Click(frame, highest.x, highest.y);
    for (int step = 0; step < 5; ++step) {
        session.PressKey(frame, "Right");  // the clicked slider has the focus: on to 100
    }
    ASSERT_TRUE(CloseFrame(session, frame));

    const std::filesystem::path after = Record(session, live.main, snapShot, 3);
    ASSERT_FALSE(after.empty()) << "no second recording";
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));

    EXPECT_EQ(DecodeErrors(before.string()), "");
    EXPECT_EQ(DecodeErrors(after.string()), "");
    const double beforeBytes = MeanVideoPacketBytes(before);
    const double afterBytes = MeanVideoPacketBytes(after);
    ASSERT_GT(beforeBytes, 0);
    EXPECT_GT(afterBytes, beforeBytes * 1.2)
        << "frames of " << afterBytes << " bytes after, " << beforeBytes << " before";
}

}  // namespace
}  // namespace orv::test
