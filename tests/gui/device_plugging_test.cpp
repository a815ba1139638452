// Cameras and microphones plugged in and pulled out while the program runs: the two device
// lists follow them, keep the chosen device selected, and what the program records comes from
// the devices the lists show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/avi_check.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"
#include "tests/support/menus.h"
#include "tests/support/pulse_server.h"
#include "tests/support/recordings.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Point kAudioDeviceChoice{496, 74};
// Where a notice is put aside: below the control window, on the 1280 x 1024 screen.
constexpr Point kNoticeAside{0, 640};
// The text of the "Video Device" choice, left of its arrow.
const cv::Rect kVideoDeviceText{42, 64, 112, 20};
constexpr Millis kListLimit{30000};
constexpr Millis kRecordedTime{3000};

// Cameras told apart by the colour of their bottom-right quadrant (their node number), and
// microphones by their tone.
const std::string kCameraA = "camera(node=0):Camera A Left On The Desk=YUY2:640x480,YUY2:320x240";
const std::string kCameraB = "camera(node=1):Camera B On The Shelf=YUY2:640x480,YUY2:320x240";
const std::string kCameraC = "camera(node=2):Camera C Plugged In Later=YUY2:640x480,YUY2:320x240";
const std::string kLowMicrophone = "microphone(node=0,tone=440):Low Microphone";
const std::string kHighMicrophone = "microphone(node=1,tone=1760):High Microphone";
constexpr int kCameraCNode = 2;
constexpr double kHighToneHz = 1760;

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += item + ";\n";
    }
    return text;
}

// The device list the test devices follow while the program runs; each change is written
// whole and renamed into place, as the fixture's README asks.
class DeviceFile {
  public:
    explicit DeviceFile(const std::string& folder) : path_(folder + "/devices.txt") {}
    const std::string& Path() const { return path_; }
    void Write(const std::vector<std::string>& items) {
        const std::string temporary = path_ + ".new";
        std::ofstream(temporary, std::ios::binary) << Join(items);
        fs::rename(temporary, path_);
        written_ = Clock::now();
    }
    Clock::time_point Written() const { return written_; }

  private:
    std::string path_;
    Clock::time_point written_;
};

// Waits until the choice's menu is taller (grow) or shorter than height; the time it took
// from the file's change, or nothing. The menu is left closed between looks, so that the
// program can refill it.
std::optional<Millis> WaitForMenuChange(GuiSession& session, const WindowRect& main, Point choice,
                                        int height, bool grow, const DeviceFile& file) {
    std::optional<Millis> took;
    WaitUntil(
        [&] {
            std::this_thread::sleep_for(Millis(250));
            const int now = MenuHeight(session, main, choice);
            if (now == 0 || (grow ? now <= height : now >= height)) {
                return false;
            }
            took = std::chrono::duration_cast<Millis>(Clock::now() - file.Written());
            return true;
        },
        kListLimit);
    return took;
}

// How many times the camera was made to deliver a format so far.
int FormatsFixed(const GuiSession& session, int cameraIndex) {
    std::ifstream log(session.Folder() + "/delivered-formats.log");
    std::string line;
    int count = 0;
    while (std::getline(log, line)) {  // "<camera index> <size> <FOURCC> <rate>"
        int index = -1;
        count += std::istringstream(line) >> index && index == cameraIndex ? 1 : 0;
    }
    return count;
}

bool HasIndex(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), {});
    return bytes.find("idx1") != std::string::npos;
}

// The frequency of the recorded sound, from the zero crossings of its decoded samples (ffmpeg
// decodes it to 48 kHz mono); 0 when there is none.
double ToneHz(const fs::path& file) {
    const ToolResult decoded = RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a",
                                        "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
    const size_t count = decoded.output.size() / 2;
    if (decoded.exitCode != 0 || count < 48000) {
        return 0;
    }
    std::vector<int16_t> samples(count);
    std::memcpy(samples.data(), decoded.output.data(), count * 2);
    // The first half second holds the encoder's start; leave it out.
    int crossings = 0;
    for (size_t i = 24000 + 1; i < count; ++i) {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    }
    return crossings / 2.0 / (static_cast<double>(count - 24000) / 48000.0);
}

void Click(GuiSession& session, const WindowRect& main, Point point) {
    session.Click(main, point.x, point.y);
}

// One recording of kRecordedTime; its complete file, or an empty path.
fs::path Record(GuiSession& session, const WindowRect& main) {
    const std::vector<fs::path> before = Videos(session);
    Click(session, main, kRecordButton);
    const fs::path file = WaitForRecordingFile(session, before);
    if (file.empty()) {
        return file;
    }
    std::this_thread::sleep_for(kRecordedTime);  // the length of the recording
    Click(session, main, kRecordButton);
    WaitUntil([&] { return HasIndex(file); }, kWindowLimit);
    return file;
}

TEST(DevicePluggingTest, TheListsFollowTheDevicesAndRecordingsComeFromTheDevicesShown) {
    GuiSession session;
    DeviceFile devices(session.Folder());
    devices.Write({kCameraA, kCameraB, kLowMicrophone, kHighMicrophone});
    session.UseProgram(ORV_EXECUTABLE, {"ORV_TEST_DEVICES_FILE=" + devices.Path()});
    LiveWindows live = StartWithLivePicture(session, "");
    ASSERT_NE(live.video.id, 0u) << "no live picture of camera A";
    const WindowRect main = live.main;

    // Plugged in: a third camera appears in the list and can be chosen at once.
    const int twoCameras = MenuHeight(session, main, kVideoDeviceChoice);
    ASSERT_GT(twoCameras, 0) << "the device menu does not open";
    devices.Write({kCameraA, kCameraB, kCameraC, kLowMicrophone, kHighMicrophone});
    const std::optional<Millis> plugged =
        WaitForMenuChange(session, main, kVideoDeviceChoice, twoCameras, true, devices);
    ASSERT_TRUE(plugged) << "the plugged-in camera never appears in \"Video Device\"";
    std::printf("camera plugged in: listed after %lld ms\n",
                static_cast<long long>(plugged->count()));
    ASSERT_TRUE(ChooseInMenu(session, main, kVideoDeviceChoice, 2));
    ASSERT_TRUE(WaitForTestPicture(session, live.video, kCameraCNode))
        << "the plugged-in camera cannot be chosen";
    Click(session, main, CaptureSizeButton("300K"));
    ASSERT_TRUE(
        WaitUntil([&] { return session.DeliveredSize(kCameraCNode) == "640x480"; }, kWindowLimit));
    ASSERT_TRUE(ChooseInMenu(session, main, kAudioDeviceChoice, 1));  // the high microphone

    // Pulled out: camera A and the low microphone, listed before the chosen devices, leave
    // the lists; the choices stay on camera C and the high microphone, and the recording
    // comes from them.
    const int threeCameras = MenuHeight(session, main, kVideoDeviceChoice);
    const int twoMicrophones = MenuHeight(session, main, kAudioDeviceChoice);
    devices.Write({kCameraB, kCameraC, kHighMicrophone});
    const std::optional<Millis> pulled =
        WaitForMenuChange(session, main, kVideoDeviceChoice, threeCameras, false, devices);
    ASSERT_TRUE(pulled) << "the pulled-out camera stays in \"Video Device\"";
    std::printf("camera pulled out: gone after %lld ms\n", static_cast<long long>(pulled->count()));
    EXPECT_TRUE(
        WaitForMenuChange(session, main, kAudioDeviceChoice, twoMicrophones, false, devices))
        << "the pulled-out microphone stays in \"Audio Device\"";
    const fs::path file = Record(session, main);
    ASSERT_FALSE(file.empty()) << "no recording";
    const AviCheck check = CheckAvi(file.string());
    EXPECT_TRUE(check.probed);
    EXPECT_TRUE(check.decodedCleanly) << check.decodeErrors;
    EXPECT_EQ(check.width, 640);
    EXPECT_EQ(check.audioStreams, 1);
    const FirstAndLast pictures = DecodeFirstAndLastFrame(file.string(), 640, 480);
    EXPECT_TRUE(ShowsTestPicture(pictures.first, kCameraCNode)) << "recorded another camera";
    EXPECT_TRUE(ShowsTestPicture(pictures.last, kCameraCNode)) << "recorded another camera";
    const double tone = ToneHz(file);
    EXPECT_NEAR(tone, kHighToneHz, kHighToneHz * 0.1) << "recorded another microphone";
    ASSERT_TRUE(WaitForTestPicture(session, live.video, kCameraCNode)) << "no preview after it";

    // The chosen camera pulled out: the user is told once, in a notice that holds nothing; it
    // leaves the list and the choice shows no device.
    const int textWithCamera = DarkPixels(session.Screenshot(main), kVideoDeviceText);
    const int twoLeft = MenuHeight(session, main, kVideoDeviceChoice);
    devices.Write({kCameraB, kHighMicrophone});
    WindowRect notice = session.FindWindow("Message", kWindowLimit);
    ASSERT_NE(notice.id, 0u) << "the user is not told";
    session.Move(notice, kNoticeAside.x, kNoticeAside.y);  // off the control window
    EXPECT_TRUE(WaitForMenuChange(session, main, kVideoDeviceChoice, twoLeft, false, devices))
        << "the pulled-out camera stays in \"Video Device\"";
    EXPECT_LT(DarkPixels(session.Screenshot(main), kVideoDeviceText), textWithCamera / 4)
        << "the choice still shows a device";

    // Plugged back in while nobody has read the notice: opened again by itself, at the capture
    // size chosen before, its picture shown and recorded.
    const int openings = FormatsFixed(session, kCameraCNode);
    devices.Write({kCameraB, kCameraC, kHighMicrophone});
    EXPECT_TRUE(
        WaitUntil([&] { return FormatsFixed(session, kCameraCNode) > openings; }, kListLimit))
        << "the camera plugged back in is not opened again";
    EXPECT_EQ(session.DeliveredSize(kCameraCNode), "640x480");
    EXPECT_TRUE(WaitForTestPicture(session, live.video, kCameraCNode));
    EXPECT_GT(DarkPixels(session.Screenshot(main), kVideoDeviceText), textWithCamera / 2)
        << "the choice does not show the camera again";
    const fs::path again = Record(session, main);
    ASSERT_FALSE(again.empty()) << "no recording while the notice is open";
    const FirstAndLast recorded = DecodeFirstAndLastFrame(again.string(), 640, 480);
    EXPECT_TRUE(ShowsTestPicture(recorded.last, kCameraCNode)) << "recorded another camera";
    ASSERT_NE(session.Refresh(notice).id, 0u) << "the notice went by itself";
    EXPECT_EQ(session.FindWindows("Message").size(), 1u) << "told twice";
    EXPECT_TRUE(DismissBox(session, "Message"));
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// Waits until the choice's menu is taller (grow) or shorter than height; its new height and the
// time that took, or nothing.
struct MenuHeightChange {
    int height = 0;
    Millis took{0};
};
std::optional<MenuHeightChange> WaitForMenuHeight(GuiSession& session, const WindowRect& main,
                                                  Point choice, int height, bool grow) {
    const auto start = Clock::now();
    std::optional<MenuHeightChange> change;
    WaitUntil(
        [&] {
            const int now = MenuHeight(session, main, choice);
            if (now == 0 || (grow ? now <= height : now >= height)) {
                std::this_thread::sleep_for(Millis(250));
                return false;
            }
            change =
                MenuHeightChange{now, std::chrono::duration_cast<Millis>(Clock::now() - start)};
            return true;
        },
        kListLimit);
    return change;
}

// A sound server's sources come and go as its sound cards do (here a sink loaded and unloaded,
// whose monitor is a source): "Audio Device" follows the real PulseAudio device provider.
TEST(DevicePluggingTest, AudioDeviceFollowsTheSourcesOfASoundServer) {
    GuiSession session;
    PulseServer pulse(session.Folder());
    ASSERT_TRUE(pulse.WaitUntilReady()) << "no PulseAudio daemon";
    session.UseProgram(ORV_EXECUTABLE, pulse.ProgramEnvironment());
    const WindowRect main = StartControlWindow(session, kCameraA);
    ASSERT_NE(main.id, 0u) << "no control window";
    const int oneSource = MenuHeight(session, main, kAudioDeviceChoice);
    ASSERT_GT(oneSource, 0) << "the sound server's source is not listed";
    const ToolResult loaded = RunTool({"pactl", "--server=" + pulse.Address(), "load-module",
                                       "module-null-sink", "sink_name=orvanta_second",
                                       "sink_properties=device.description=Orvanta-Second-Sink"});
    ASSERT_EQ(loaded.exitCode, 0) << "no second sink";
    const std::optional<MenuHeightChange> came =
        WaitForMenuHeight(session, main, kAudioDeviceChoice, oneSource, true);
    ASSERT_TRUE(came) << "the new source is not listed";
    std::string module = loaded.output;
    module.erase(module.find_last_not_of(" \n") + 1);
    ASSERT_EQ(RunTool({"pactl", "--server=" + pulse.Address(), "unload-module", module}).exitCode,
              0);
    const std::optional<MenuHeightChange> went =
        WaitForMenuHeight(session, main, kAudioDeviceChoice, came->height, false);
    ASSERT_TRUE(went) << "the source that went stays listed";
    EXPECT_EQ(went->height, oneSource);
    std::printf("a source came after %lld ms and went after %lld ms\n",
                static_cast<long long>(came->took.count()),
                static_cast<long long>(went->took.count()));
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
