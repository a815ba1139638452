// Pulling a top-level window of another client into one of ours, on a virtual display.
// gtest comes before the X11 headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/desktop/window_adoption.h"
#include "tests/support/gui_session.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>

namespace orv::test {
namespace {

Window ParentOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, window, &root, &parent, &children, &count);
    if (children != nullptr) {
        XFree(children);
    }
    return parent;
}

TEST(WindowAdoptionTest, AWindowOfThatTitleBecomesAChildAtTheGivenPlace) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    setenv("DISPLAY", session.DisplayName().c_str(), 1);
    fl_open_display();

    Fl_Window ours(800, 600, "ours");
    ours.show();
    Fl::check();
    EXPECT_FALSE(desktop::AdoptTopLevelWindow("ActiveMovie Window", &ours, 127, 100, 650, 490));

    Window theirs =
        XCreateSimpleWindow(fl_display, DefaultRootWindow(fl_display), 10, 10, 200, 100, 0, 0, 0);
    XStoreName(fl_display, theirs, "ActiveMovie Window");
    XMapWindow(fl_display, theirs);
    XSync(fl_display, False);

    EXPECT_TRUE(desktop::AdoptTopLevelWindow("ActiveMovie Window", &ours, 127, 100, 650, 490));
    XSync(fl_display, False);
    EXPECT_EQ(ParentOf(fl_display, theirs), fl_xid(&ours));
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(fl_display, theirs, &attributes), 0);
    EXPECT_EQ(attributes.x, 127);
    EXPECT_EQ(attributes.y, 100);
    EXPECT_EQ(attributes.width, 650);
    EXPECT_EQ(attributes.height, 490);
    // Once inside, it is no longer a top-level window: a second pass finds nothing.
    EXPECT_FALSE(desktop::AdoptTopLevelWindow("ActiveMovie Window", &ours, 127, 100, 650, 490));
}

}  // namespace
}  // namespace orv::test
