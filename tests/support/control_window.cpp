/*
 * Drives the program's control window through a GuiSession and judges its state from screenshots,
 * since the tests see only pixels and X windows. Clicks go to fixed widget positions, so a changed
 * layout must be followed here and in the header's points. Starting runs in steps that build on
 * each other: program, control window, embedded video window, test picture, and a failed step is
 * passed on as a WindowRect with id 0. The waits poll through WaitUntil, each time with a fresh
 * look at the display.
 */
#include "tests/support/control_window.h"

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <map>

#include "capture/property_frame.h"

namespace orv::test {

namespace {

// Top row of each "Capture Size" button; its round mark is at the left, 10 pixels high.
const std::map<std::string, int>& CaptureSizeRows() {
    // The keys must match CaptureSizeLabels exactly, because rows are looked up with at(), which
    // throws for an unknown label.
    static const std::map<std::string, int> kRows = {
        {"100K", 143},   {"300K", 177},   {"480K", 211},   {"1.3 MP", 246}, {"2.0 MP", 280},
        {"3.0 MP", 314}, {"4.0 MP", 349}, {"5.0 MP", 383}, {"6.0 MP", 417}, {"8.0 MP", 452}};
    return kRows;
}

}  // namespace

// Kept apart from the map above, which would give the labels in string order ("1.3 MP" before
// "100K") and not top to bottom.
const std::vector<std::string>& CaptureSizeLabels() {
    static const std::vector<std::string> kLabels = {"100K",   "300K",   "480K",   "1.3 MP",
                                                     "2.0 MP", "3.0 MP", "4.0 MP", "5.0 MP",
                                                     "6.0 MP", "8.0 MP"};
    return kLabels;
}

// Half of the mark's 10 pixels is added to its top row, so "100K" gives (40, 148).
Point CaptureSizeButton(const std::string& label) {
    return {40, CaptureSizeRows().at(label) + 5};
}

constexpr int kFilledMarkPixels = 10;  // a filled mark has about 24, an empty one none

// A filled mark has a dark dot inside its ring: many more dark pixels than an empty one.
std::string SelectedCaptureSize(const cv::Mat& main) {
    // Every filled mark is collected instead of stopping at the first, so that two filled marks
    // are told apart from one.
    std::vector<std::string> filled;
    for (const std::string& label : CaptureSizeLabels()) {
        // The area leaves a small margin around the mark: for "100K" it covers columns 35 to 48
        // and rows 141 to 154.
        const cv::Rect mark(35, CaptureSizeRows().at(label) - 2, 14, 14);
        if (DarkPixels(main, mark) > kFilledMarkPixels) {
            filled.push_back(label);
        }
    }
    return filled.size() == 1 ? filled[0] : "";
}

// The menu is a top-level window of its own, so a count above the one taken before the click shows
// that it is open. True means the keys were sent; the caller still has to wait for the new
// device's picture.
bool ChooseNextVideoDevice(GuiSession& session, const WindowRect& main) {
    const size_t windows = session.TopLevelWindows();
    session.Click(main, kVideoDeviceChoice.x, kVideoDeviceChoice.y);
    if (!WaitUntil([&] { return session.TopLevelWindows() > windows; }, kWindowLimit)) {
        return false;
    }
    session.PressKey(main, "Down");
    session.PressKey(main, "Return");
    return true;
}

void SelectCompressor(GuiSession& session, const WindowRect& main, int index) {
    const size_t before = session.TopLevelWindows();
    session.Click(main, kVideoCompressorChoice.x, kVideoCompressorChoice.y);
    WaitUntil([&] { return session.TopLevelWindows() > before; }, kWindowLimit);
    // The menu opens on the selected item, so index steps down reach the wanted one only from the
    // first item; index 0 needs just Return.
    for (int i = 0; i < index; ++i) {
        session.PressKey(main, "Down");
    }
    session.PressKey(main, "Return");
    // Waits for the menu to go, so that the next click or key reaches the control window.
    WaitUntil([&] { return session.TopLevelWindows() == before; }, kWindowLimit);
}

WindowRect StartControlWindow(GuiSession& session, const std::string& devices) {
    if (!session.DisplayReady() || !session.StartProgram(devices)) {
        return {};
    }
    return session.FindWindow("Orvanta", kWindowLimit);
}

// The size alone identifies the video window: it must be a mapped direct child of exactly 640 x
// 480.
WindowRect EmbeddedVideoWindow(GuiSession& session, const WindowRect& main) {
    for (const WindowRect& child : session.Children(main)) {
        if (child.width == 640 && child.height == 480) {
            return child;
        }
    }
    return {};
}

WindowRect WaitForEmbeddedVideoWindow(GuiSession& session, const WindowRect& main, Millis limit) {
    WindowRect video;
    // The assignment inside the condition keeps the latest look, so after a timeout video still
    // has id 0.
    WaitUntil([&] { return (video = EmbeddedVideoWindow(session, main)).id != 0; }, limit);
    return video;
}

// Each of the three colour channels may differ by up to tolerance at each centre; one channel
// beyond it fails the whole picture. An empty picture, as a failed screenshot gives, never
// matches.
bool ShowsTestPicture(const cv::Mat& picture, int cameraIndex, int tolerance,
                      const PictureControls& controls) {
    if (picture.empty()) {
        return false;
    }
    const int w = picture.cols;
    const int h = picture.rows;
    // The middles of the quadrants lie far from the edges between colours, where scaling or
    // compression blends them. For 640 x 480 they are (160, 120), (480, 120), (160, 360) and (480,
    // 360).
    const Point centres[] = {
        {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (const Point& p : centres) {
        Bgr expected = AdjustedBgr(TestPictureBgr(cameraIndex, p.x, p.y, w, h), controls);
        cv::Vec3b seen = picture.at<cv::Vec3b>(p.y, p.x);
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int{seen[c]} - int{expected[c]}) > tolerance) {
                return false;
            }
        }
    }
    return true;
}

bool WaitForTestPicture(GuiSession& session, const WindowRect& window, int cameraIndex) {
    return WaitUntil([&] { return ShowsTestPicture(session.Screenshot(window), cameraIndex); },
                     kWindowLimit);
}

// A live.main with an id but a live.video without one means that the program started but its
// picture did not come.
LiveWindows StartWithLivePicture(GuiSession& session, const std::string& devices) {
    LiveWindows live;
    live.main = StartControlWindow(session, devices);
    if (live.main.id == 0) {
        return live;
    }
    WindowRect video = WaitForEmbeddedVideoWindow(session, live.main);
    if (video.id != 0 && WaitForTestPicture(session, video, 0)) {
        live.video = video;
    }
    return live;
}

int CountPixels(const cv::Mat& picture, const cv::Rect& area,
                const std::function<bool(const cv::Vec3b&)>& test) {
    // The intersection keeps at() within the picture; with an empty picture or an area outside it,
    // the loops do not run and the count is 0.
    const cv::Rect inside = area & cv::Rect(0, 0, picture.cols, picture.rows);
    int count = 0;
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        for (int x = inside.x; x < inside.x + inside.width; ++x) {
            count += test(picture.at<cv::Vec3b>(y, x));
        }
    }
    return count;
}

int DarkPixels(const cv::Mat& picture, const cv::Rect& area) {
    const cv::Rect inside = area & cv::Rect(0, 0, picture.cols, picture.rows);
    // cvtColor throws on an empty image, so an area outside the picture must return before it.
    if (inside.empty()) {
        return 0;
    }
    cv::Mat grey;
    cv::cvtColor(picture(inside), grey, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(grey < 40);
}

bool DismissBox(GuiSession& session, const std::string& title, Millis limit) {
    WindowRect box = session.FindWindow(title, limit);
    if (box.id == 0) {
        return false;
    }
    session.PressKey(box, "Return");
    return WaitUntil(
        [&] {
            // Either sign is enough: the box's window is destroyed, or it still exists but is
            // unmapped and so no longer found by its title. The zero limit makes FindWindow look
            // just once.
            return session.Refresh(box).id == 0 || session.FindWindow(title, Millis(0)).id == 0;
        },
        kWindowLimit);
}

std::vector<WindowRect> PropertyFrames(GuiSession& session) {
    std::vector<WindowRect> frames;
    // The empty title matches windows whose name is set but empty; the width then sorts out
    // narrower ones.
    for (const WindowRect& window : session.FindWindows("")) {
        if (window.width >= kFrameControlX + kFrameControlWidth) {
            frames.push_back(window);
        }
    }
    return frames;
}

WindowRect FindPropertyFrame(GuiSession& session, Millis limit) {
    WindowRect found;
    WaitUntil(
        [&] {
            const std::vector<WindowRect> frames = PropertyFrames(session);
            if (!frames.empty()) {
                found = frames.front();
            }
            return !frames.empty();
        },
        limit);
    return found;
}

// Gives no value when the program is still running after kExitLimit.
std::optional<int> CloseWithEscape(GuiSession& session, const WindowRect& main) {
    session.PressKey(main, "Escape");
    return session.WaitForExit(kExitLimit);
}

}  // namespace orv::test
