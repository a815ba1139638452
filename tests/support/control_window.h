// What GUI tests know of the control window: where its widgets are, and helpers that start the
// program and wait for what it shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tests/fixtures/testdevices/test_picture.h"
#include "tests/support/gui_session.h"

namespace orv::test {

constexpr Millis kWindowLimit{60000};
constexpr Millis kExitLimit{30000};

struct Point {
    int x;
    int y;
};

// Centres of widgets, in control-window coordinates.
constexpr Point kRecordButton{68, 19};
constexpr Point kSnapShotButton{178, 19};
constexpr Point kTimerShotButton{289, 19};
constexpr Point kShowTimeButton{620, 19};
constexpr Point kVideoDeviceChoice{108, 74};
constexpr Point kVideoCompressorChoice{258, 74};
constexpr Point kDefaultButton{50, 542};
constexpr Point kOutsideButton{50, 572};
constexpr Point kCountdownBox{400, 83};

// The "Capture Size" button with the given label ("100K" ... "8.0 MP").
Point CaptureSizeButton(const std::string& label);

// The labels of the ten "Capture Size" buttons, top to bottom.
const std::vector<std::string>& CaptureSizeLabels();

// The label of the "Capture Size" button whose round mark is filled in the control window's
// picture; "" when not exactly one is.
std::string SelectedCaptureSize(const cv::Mat& main);

// Opens the "Video Device" menu and chooses the entry below the selected one; false when the
// menu did not open.
bool ChooseNextVideoDevice(GuiSession& session, const WindowRect& main);

// Selects item `index` of the "Video Compressor" choice through its menu, from the first item
// (the one start-up selects when no compressor is called "DV Video").
void SelectCompressor(GuiSession& session, const WindowRect& main, int index);

// Starts the program with the devices and waits for the control window; id 0 on failure.
WindowRect StartControlWindow(GuiSession& session, const std::string& devices);

// The embedded 640 x 480 video window of the control window (id 0 when there is none now).
WindowRect EmbeddedVideoWindow(GuiSession& session, const WindowRect& main);

// Waits up to limit for the embedded video window; id 0 when it did not come.
WindowRect WaitForEmbeddedVideoWindow(GuiSession& session, const WindowRect& main,
                                      Millis limit = kWindowLimit);

// True when picture (top row first, any size) shows the test picture of the camera, as the
// camera's controls change it: the centres of the four quadrants have the quadrant colours
// within tolerance.
bool ShowsTestPicture(const cv::Mat& picture, int cameraIndex, int tolerance = 40,
                      const PictureControls& controls = {});

// Waits until window shows the test picture of the camera.
bool WaitForTestPicture(GuiSession& session, const WindowRect& window, int cameraIndex);

struct LiveWindows {
    WindowRect main;
    WindowRect video;  // id 0 unless the embedded video window shows the first camera's picture
};

// Starts the program and waits until its embedded video window shows the test picture of
// camera 0.
LiveWindows StartWithLivePicture(GuiSession& session, const std::string& devices);

// How many pixels of area (clipped to the picture; none of an empty picture) pass test.
int CountPixels(const cv::Mat& picture, const cv::Rect& area,
                const std::function<bool(const cv::Vec3b&)>& test);

// Dark label pixels in area: an active widget's label is drawn black, an inactive one greyed.
int DarkPixels(const cv::Mat& picture, const cv::Rect& area);

// Waits for a message box with this title, presses its OK button; false if none came.
bool DismissBox(GuiSession& session, const std::string& title, Millis limit = kWindowLimit);

// The settings frames that "Property" and "..." open, mapped now: untitled top-level windows
// as wide as their rows.
std::vector<WindowRect> PropertyFrames(GuiSession& session);

// Waits up to limit for a settings frame; id 0 when none came.
WindowRect FindPropertyFrame(GuiSession& session, Millis limit = kWindowLimit);

// Closes the program with Escape and waits for its exit code.
std::optional<int> CloseWithEscape(GuiSession& session, const WindowRect& main);

}  // namespace orv::test
