// While a recording runs with the video in the "default" place, a top-level window titled
// "ActiveMovie Window" is pulled into the control window over the video box; in the "outside"
// place, or without a recording, it is left alone.
// gtest comes before the X11 headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/control_window.h"
#include "tests/support/recordings.h"

#include <X11/Xlib.h>

namespace orv::test {
namespace {

// A window of another client on the session's display, titled "ActiveMovie Window".
class RendererWindow {
  public:
    explicit RendererWindow(const std::string& displayName)
        : display_(XOpenDisplay(displayName.c_str())) {
        if (display_ == nullptr) {
            return;
        }
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 900, 600, 200, 150, 1, 0, 0);
        XStoreName(display_, window_, "ActiveMovie Window");
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~RendererWindow() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    RendererWindow(const RendererWindow&) = delete;
    RendererWindow& operator=(const RendererWindow&) = delete;

    unsigned long Id() const { return window_; }
    bool TopLevel() {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, window_, &root, &parent, &children, &count);
        if (children != nullptr) {
            XFree(children);
        }
        return parent == root;
    }

  private:
    Display* display_;
    Window window_ = 0;
};

// The window as a child of main over the video box (127, 100, 650 x 490).
bool AdoptedOverTheVideoBox(GuiSession& session, const WindowRect& main, unsigned long id) {
    for (const WindowRect& child : session.Children(main)) {
        if (child.id == id && child.x == 127 && child.y == 100 && child.width == 650 &&
            child.height == 490) {
            return true;
        }
    }
    return false;
}

TEST(RecordingRendererWindowTest, IsAdoptedOnlyWhileRecordingInTheDefaultPlace) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    RendererWindow renderer(session.DisplayName());
    ASSERT_NE(renderer.Id(), 0u);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // previewing passes run meanwhile
    EXPECT_TRUE(renderer.TopLevel()) << "adopted without a recording";

    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    ASSERT_FALSE(WaitForRecordingFile(session).empty()) << "no recording";
    EXPECT_TRUE(WaitUntil([&] { return AdoptedOverTheVideoBox(session, live.main, renderer.Id()); },
                          kWindowLimit));
    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

TEST(RecordingRendererWindowTest, IsLeftAloneWhileRecordingOutside) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    session.Click(live.main, kOutsideButton.x, kOutsideButton.y);
    ASSERT_NE(session.FindWindow("Video Window", kWindowLimit).id, 0u);
    RendererWindow renderer(session.DisplayName());
    ASSERT_NE(renderer.Id(), 0u);
    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    const std::filesystem::path file = WaitForRecordingFile(session);
    ASSERT_FALSE(file.empty()) << "no recording";
    std::this_thread::sleep_for(std::chrono::seconds(2));  // a hundred renderer-window passes
    EXPECT_TRUE(renderer.TopLevel());
    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
