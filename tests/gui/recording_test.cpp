// "Record" of the real program: the AVI files it writes (checked with ffprobe and a full ffmpeg
// decode), the controls it makes inactive meanwhile, the preview afterwards, and the failures
// it reports.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/panel/saved_folders.h"
#include "settings/settings_save.h"
#include "tests/support/avi_check.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"
#include "tests/support/pulse_server.h"
#include "tests/support/recordings.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The controls a recording makes inactive, as drawn in the control window (the empty countdown
// box shows no difference).
const cv::Rect kControls[] = {
    {24, 100, 100, 371},  // "Capture Size"
    {38, 61, 140, 26},    // "Video Device"
    {133, 4, 90, 30},     // "Snap shot"
    {244, 4, 90, 30},     // "Timer shot"
    {24, 481, 100, 109},  // "Video Position"
    {354, 4, 90, 30},     // "Setting"
    {426, 61, 140, 26},   // "Audio Device"
    {619, 61, 140, 26},   // "Audio Compressor"
    {188, 61, 140, 26},   // "Video Compressor"
    {340, 61, 38, 26},    // "..."
};

// "year-month-day-hour-minute-second.avi": six numbers without leading zeros, the year of four
// digits.
bool IsTimeFileName(const std::string& name) {
    size_t at = 0;
    for (int field = 0; field < 6; ++field) {
        const size_t start = at;
        while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) {
            ++at;
        }
        const size_t digits = at - start;
        const bool fits = field == 0 ? digits == 4 : digits >= 1 && digits <= 2;
        if (!fits || (digits == 2 && name[start] == '0') || at >= name.size() ||
            name[at] != (field < 5 ? '-' : '.')) {
            return false;
        }
        ++at;
    }
    return name.substr(at) == "avi";
}

int DifferentPixels(const cv::Mat& a, const cv::Mat& b, const cv::Rect& area) {
    if (a.empty() || b.empty() || a.size() != b.size()) {
        return area.area();
    }
    cv::Mat difference;
    cv::absdiff(a(area), b(area), difference);
    cv::Mat gray;
    cv::cvtColor(difference, gray, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(gray > 8);
}

// Whether every control's drawing differs from (inactive) or equals (active) the reference
// picture of the active controls.
bool ControlsLook(const cv::Mat& window, const cv::Mat& active, bool inactive) {
    for (const cv::Rect& control : kControls) {
        const bool differs = DifferentPixels(window, active, control) > 20;
        if (differs != inactive) {
            return false;
        }
    }
    return true;
}

bool WaitForControls(GuiSession& session, const WindowRect& main, const cv::Mat& active,
                     bool inactive) {
    return WaitUntil([&] { return ControlsLook(session.Screenshot(main), active, inactive); },
                     kWindowLimit);
}

void Click(GuiSession& session, const WindowRect& main, Point point) {
    session.Click(main, point.x, point.y);
}

// The complete file of one recording: one video stream of the size, one audio stream, a clean
// decode, the index written, the picture upright; the stamp where asked for.
void ExpectRecording(const fs::path& file, int width, int height, bool stamped) {
    const AviFacts facts = ProbeAvi(file.string());
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.Count("video"), 1);
    ASSERT_EQ(facts.Count("audio"), 1);
    EXPECT_EQ(facts.First("video")->width, width);
    EXPECT_EQ(facts.First("video")->height, height);
    EXPECT_GT(facts.First("audio")->packets, 10);
    EXPECT_EQ(DecodeErrors(file.string()), "");
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), {});
    EXPECT_NE(bytes.find("idx1"), std::string::npos) << "the file has its index";

    const FirstAndLast pictures = DecodeFirstAndLastFrame(file.string(), width, height);
    EXPECT_TRUE(ShowsTestPicture(pictures.first, 0));
    EXPECT_TRUE(ShowsTestPicture(pictures.last, 0));
    const int margin = height / 20;  // the text's base line, and its left end
    const cv::Rect stampArea(margin - 4, 0, width / 2 - margin, margin + 6);
    const cv::Rect belowStamp(margin - 4, height / 4, width / 2 - margin, margin + 6);
    // The digits stand on the base line: nothing of them a few rows below it, nothing left of
    // its left end.
    const cv::Rect underBaseLine(margin - 4, margin + 3, width / 2 - margin, 4);
    const cv::Rect leftOfText(0, 0, margin - 2, margin + 6);
    for (const cv::Mat& picture : {pictures.first, pictures.last}) {
        if (stamped) {
            EXPECT_GT(StampPixels(picture, stampArea), 40);
            EXPECT_LT(StampPixels(picture, underBaseLine), 5);
            EXPECT_LT(StampPixels(picture, leftOfText), 5);
        } else {
            EXPECT_LT(StampPixels(picture, stampArea), 10);
        }
        EXPECT_LT(StampPixels(picture, belowStamp), 10);
    }
}

TEST(RecordingTest, RecordAt100KWithTheStampWritesAStampedFileAndTheControlsComeBack) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const WindowRect main = live.main;
    Click(session, main, kShowTimeButton);
    const cv::Mat active = session.Screenshot(main);

    Click(session, main, kRecordButton);
    const fs::path file = WaitForRecordingFile(session);
    ASSERT_FALSE(file.empty()) << "no recording file";
    EXPECT_TRUE(IsTimeFileName(file.filename().string())) << file;
    EXPECT_TRUE(WaitForControls(session, main, active, true)) << "controls still active";
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "recorded frames are not shown";
    std::this_thread::sleep_for(std::chrono::seconds(8));  // the length of the recording
    Click(session, main, kRecordButton);

    EXPECT_TRUE(WaitForControls(session, main, active, false)) << "controls stay inactive";
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "no preview after the recording";
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
    ASSERT_EQ(Videos(session).size(), 1u);
    ExpectRecording(file, 320, 240, true);
}

TEST(RecordingTest, EscapeDuringARecordingAt300KCompletesTheFile) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const WindowRect main = live.main;
    Click(session, main, CaptureSizeButton("300K"));
    ASSERT_TRUE(WaitUntil([&] { return session.DeliveredSize(0) == "640x480"; }, kWindowLimit));
    ASSERT_TRUE(WaitForTestPicture(session, live.video, 0));

    Click(session, main, kRecordButton);
    const fs::path file = WaitForRecordingFile(session);
    ASSERT_FALSE(file.empty()) << "no recording file";
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the length of the recording
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
    ExpectRecording(file, 640, 480, false);
}

TEST(RecordingTest, AnEmptyVideoFolderGivesPathErrorAndThePreviewGoesOn) {
    GuiSession session;
    ASSERT_TRUE(SaveSettingsFile(session.Folder() + "/" + kSettingsFileName,
                                 FoldersTree({"images\\", ""}), true));
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const cv::Mat active = session.Screenshot(live.main);
    Click(session, live.main, kRecordButton);
    EXPECT_TRUE(DismissBox(session, "Path Error!"));
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0));
    EXPECT_TRUE(WaitForControls(session, live.main, active, false));
    EXPECT_TRUE(Videos(session).empty());
    // The button is up again: a second press gives the box again instead of ending anything.
    Click(session, live.main, kRecordButton);
    EXPECT_TRUE(DismissBox(session, "Path Error!"));
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

TEST(RecordingTest, WithoutAMicrophoneTheRecordingFailsWithItsMessageAndThePreviewGoesOn) {
    GuiSession session;
    LiveWindows live =
        StartWithLivePicture(session, "camera:Orvanta Test Camera=YUY2:640x480,YUY2:320x240");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const cv::Mat active = session.Screenshot(live.main);
    Click(session, live.main, kRecordButton);
    EXPECT_TRUE(DismissBox(session, "Error"));
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "no preview after the failure";
    EXPECT_TRUE(WaitForControls(session, live.main, active, false));
    EXPECT_EQ(session.DeliveredSize(0), "320x240") << "the preview keeps its size";
    // Pressed again, the button starts (and fails) again: it was up, not left down.
    Click(session, live.main, kRecordButton);
    EXPECT_TRUE(DismissBox(session, "Error"));
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

// Users record from a sound server, not from a test element: here the only "Audio Device" is
// the monitor of a real PulseAudio daemon's null sink, found by the device monitor as any
// "Audio/Source" is.
TEST(RecordingTest, RecordingFromAPulseAudioServerWritesTheFileWithItsSound) {
    GuiSession session;
    PulseServer pulse(session.Folder());
    ASSERT_TRUE(pulse.WaitUntilReady()) << "no PulseAudio daemon";
    session.UseProgram(ORV_EXECUTABLE, pulse.ProgramEnvironment());
    LiveWindows live =
        StartWithLivePicture(session, "camera:Orvanta Test Camera=YUY2:640x480,YUY2:320x240");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const cv::Mat active = session.Screenshot(live.main);
    Click(session, live.main, kRecordButton);
    const fs::path file = WaitForRecordingFile(session);
    ASSERT_FALSE(file.empty()) << "no recording file";
    EXPECT_TRUE(WaitForControls(session, live.main, active, true)) << "controls still active";
    std::this_thread::sleep_for(std::chrono::seconds(4));  // the length of the recording
    Click(session, live.main, kRecordButton);
    EXPECT_TRUE(WaitForControls(session, live.main, active, false)) << "controls stay inactive";
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
    ExpectRecording(file, 320, 240, false);
    const AviFacts facts = ProbeAvi(file.string());
    ASSERT_EQ(facts.Count("audio"), 1);
    EXPECT_GT(facts.First("audio")->packets, 100) << "about 4 s of sound";
    // The server's device caps leave channels and rate open (it converts): the recording takes
    // stereo at 48 kHz from it, not the mono at the lowest rate a free negotiation settles on.
    const DecodedSound sound = DecodeSound(file.string());
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sampleRate, 48000);
}

}  // namespace
}  // namespace orv::test
