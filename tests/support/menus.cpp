#include "tests/support/menus.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace orv::test {
namespace {

unsigned long RootOf(const GuiSession& session) {
    Display* display = XOpenDisplay(session.DisplayName().c_str());
    if (display == nullptr) {
        return 0;
    }
    const unsigned long root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}

// How long a menu may take to open: a choice without items opens none, so this is also what
// finding an empty choice costs. A program whose window is busy with a live picture on a slow
// machine (an emulated one) takes seconds.
constexpr Millis kMenuLimit{30000};

// Clicks the choice and waits for its menu: the menu's window, or id 0 when none opened.
WindowRect OpenMenu(GuiSession& session, const WindowRect& main, Point choice) {
    WindowRect root;
    root.id = RootOf(session);
    std::vector<unsigned long> before;
    for (const WindowRect& window : session.Children(root)) {
        before.push_back(window.id);
    }
    session.Click(main, choice.x, choice.y);
    WindowRect menu;
    WaitUntil(
        [&] {
            for (const WindowRect& window : session.Children(root)) {
                if (std::find(before.begin(), before.end(), window.id) == before.end()) {
                    menu = window;
                    return true;
                }
            }
            return false;
        },
        kMenuLimit);
    return menu;
}

}  // namespace

int MenuHeight(GuiSession& session, const WindowRect& main, Point choice) {
    const WindowRect menu = OpenMenu(session, main, choice);
    if (menu.id == 0) {
        return 0;
    }
    session.PressKey(main, "Escape");
    WaitUntil([&] { return session.Refresh(menu).id == 0; }, kWindowLimit);
    return menu.height;
}

bool ChooseInMenu(GuiSession& session, const WindowRect& main, Point choice, int steps) {
    const WindowRect menu = OpenMenu(session, main, choice);
    if (menu.id == 0) {
        return false;
    }
    for (int i = 0; i < std::abs(steps); ++i) {
        session.PressKey(main, steps > 0 ? "Down" : "Up");
    }
    session.PressKey(main, "Return");
    // A click that reaches the server while the menu still holds the pointer goes to the menu
    // and is lost with it: the choice is made once the menu is gone.
    return WaitUntil([&] { return session.Refresh(menu).id == 0; }, kWindowLimit);
}

}  // namespace orv::test
