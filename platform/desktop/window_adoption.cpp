#include "platform/desktop/window_adoption.h"

#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <vector>

namespace orv::desktop {
namespace {

bool HasTitle(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return false;
    }
    bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// The mapped children of window; empty when it has none or cannot be read.
std::vector<Window> ChildrenOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        result.assign(children, children + count);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

// A top-level window of that title: a child of the root, or the child of a frame that a window
// manager put around it; the children of ours (adopted already) do not count. 0 when there is
// none.
Window FindTopLevel(Display* display, const char* title, Window ours) {
    for (Window top : ChildrenOf(display, DefaultRootWindow(display))) {
        if (top == ours) {
            continue;
        }
        if (HasTitle(display, top, title)) {
            return top;
        }
        for (Window framed : ChildrenOf(display, top)) {
            if (HasTitle(display, framed, title)) {
                return framed;
            }
        }
    }
    return 0;
}

// Asks the window manager for no decorations (the Motif hints every manager honours).
void RemoveDecorations(Display* display, Window window) {
    struct {
        unsigned long flags;
        unsigned long functions;
        unsigned long decorations;
        long inputMode;
        unsigned long status;
    } hints = {2, 0, 0, 0, 0};  // flags: decorations given; decorations: none
    Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, window, property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

}  // namespace

bool AdoptTopLevelWindow(const char* title, Fl_Window* parent, int x, int y, int width,
                         int height) {
    if (fl_display == nullptr || parent == nullptr || !parent->shown()) {
        return false;
    }
    Window window = FindTopLevel(fl_display, title, fl_xid(parent));
    if (window == 0) {
        return false;
    }
    RemoveDecorations(fl_display, window);
    XRaiseWindow(fl_display, window);
    XMoveResizeWindow(fl_display, window, x, y, width, height);
    XReparentWindow(fl_display, window, fl_xid(parent), x, y);
    XFlush(fl_display);
    return true;
}

}  // namespace orv::desktop
