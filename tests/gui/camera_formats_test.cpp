// The program on cameras and microphones posed as real USB ones are: a large size comes in
// the camera's fastest format (JPEG), a size the camera lacks comes as the largest offered
// size within it, and the microphone is recorded in its own format. Files are checked with
// ffprobe and a full ffmpeg decode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/avi_check.h"
#include "tests/support/control_window.h"
#include "tests/support/delivered_frames.h"
#include "tests/support/recordings.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Frames over which the rate is judged: three seconds at 30 fps.
constexpr size_t kCountedFrames = 90;

void Click(GuiSession& session, const WindowRect& main, Point point) {
    session.Click(main, point.x, point.y);
}

// "2.0 MP" on a USB 2 camera: 1600 x 1200 comes in JPEG at 30 fps, not in YUY2 at 5, and the
// program keeps up with it.
TEST(CameraFormatsTest, TwoMegapixelsOnAUsbCameraRunAtThirtyFramesASecondFromJpeg) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "usb");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    Click(session, live.main, CaptureSizeButton("2.0 MP"));
    ASSERT_TRUE(WaitUntil([&] { return session.DeliveredSize(0) == "1600x1200"; }, kWindowLimit));
    EXPECT_EQ(session.DeliveredFormat(0), "1600x1200 MJPG 30");
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "no picture at 2.0 MP";

    std::vector<int64_t> times;
    ASSERT_TRUE(WaitUntil(
        [&] {
            times = DeliveredFrameTimes(session.FrameLogPath(), 0, "1600x1200 MJPG");
            return times.size() >= kCountedFrames;
        },
        kWindowLimit))
        << "only " << times.size() << " frames of 1600x1200 JPEG";
    const std::vector<int64_t> counted(times.end() - kCountedFrames, times.end());
    EXPECT_NEAR(MedianFrameGapMs(counted), 1000.0 / 30, 1.0);
    // YUY2 would give 5 fps; a program that fell behind would make the camera skip slots.
    EXPECT_GT(AverageFrameRate(counted), 20.0);
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

// "1.3 MP" (1280 x 960) on a camera without 1280 x 960 but with 1280 x 720 and 1024 x 768:
// the request is 1280 x 768, which the camera lacks too; the largest size within it is
// 1280 x 720, delivered in its fastest format and shown at 1280 x 960 by the video window.
TEST(CameraFormatsTest, OnePointThreeMegapixelsWithout1280x960Delivers1280x720) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "usb-hd");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    Click(session, live.main, CaptureSizeButton("1.3 MP"));
    ASSERT_TRUE(WaitUntil([&] { return session.DeliveredSize(0) != "320x240"; }, kWindowLimit));
    EXPECT_EQ(session.DeliveredFormat(0), "1280x720 MJPG 30");
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "no picture at 1.3 MP";
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

// Records 3 s with Record, waits for the preview to come back and closes the program; the
// recording's path, or an empty one when none was made.
fs::path RecordThreeSecondsAndClose(GuiSession& session, const LiveWindows& live) {
    Click(session, live.main, kRecordButton);
    const fs::path file = WaitForRecordingFile(session);
    if (!file.empty()) {
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the length of the recording
        Click(session, live.main, kRecordButton);
        EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "no preview after the take";
    }
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
    return file;
}

// A stereo 48 kHz microphone (the USB camera's) is recorded in stereo at 48 kHz.
TEST(CameraFormatsTest, AStereoMicrophoneAt48kHzGivesAStereo48kHzFile) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "usb");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const fs::path file = RecordThreeSecondsAndClose(session, live);
    ASSERT_FALSE(file.empty()) << "no recording file";

    const AviFacts facts = ProbeAvi(file.string());
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.Count("video"), 1);
    ASSERT_EQ(facts.Count("audio"), 1);
    EXPECT_EQ(facts.First("video")->width, 320);
    EXPECT_EQ(facts.First("video")->height, 240);
    EXPECT_EQ(DecodeErrors(file.string()), "");
    const DecodedSound sound = DecodeSound(file.string());
    EXPECT_GT(sound.frames, 20) << "about 3 s of sound";
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sampleRate, 48000);
}

// An analogue capture card delivers interlaced frames (two fields line by line): its picture
// shows at a capture size below its own and at its own, and a recording of it holds it.
TEST(CameraFormatsTest, AnInterlacedCaptureCardIsShownAndRecorded) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(
        session, "camera:Capture Card=YUY2:640x480i@25;microphone:Orvanta Test Microphone");
    ASSERT_NE(live.video.id, 0u) << "no live picture of the interlaced camera at 100K";
    Click(session, live.main, CaptureSizeButton("300K"));
    ASSERT_TRUE(WaitUntil([&] { return session.Refresh(live.video).width == 640; }, kWindowLimit));
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "no picture at 300K";
    const fs::path file = RecordThreeSecondsAndClose(session, live);
    ASSERT_FALSE(file.empty()) << "no recording file";

    const AviFacts facts = ProbeAvi(file.string());
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.Count("video"), 1);
    EXPECT_EQ(facts.First("video")->width, 640);
    EXPECT_EQ(facts.First("video")->height, 480);
    EXPECT_GT(facts.First("video")->packets, 40) << "about 3 s at 25 fps";
    EXPECT_EQ(DecodeErrors(file.string()), "");
    const FirstAndLast pictures = DecodeFirstAndLastFrame(file.string(), 640, 480);
    EXPECT_TRUE(ShowsTestPicture(pictures.first, 0)) << "first picture";
    EXPECT_TRUE(ShowsTestPicture(pictures.last, 0)) << "last picture";
}

}  // namespace
}  // namespace orv::test
