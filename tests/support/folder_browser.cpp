#include "tests/support/folder_browser.h"

#include <opencv2/imgcodecs.hpp>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace orv::test {
namespace {

// True once the window shows more than one colour, that is, once it has been drawn.
bool Drawn(GuiSession& session, const WindowRect& window) {
    cv::Mat shot = session.Screenshot(window);
    if (shot.empty()) {
        return false;
    }
    const cv::Vec3b first = shot.at<cv::Vec3b>(0, 0);
    return CountPixels(shot, cv::Rect(0, 0, shot.cols, shot.rows),
                       [&](const cv::Vec3b& pixel) { return pixel != first; }) > 0;
}

bool Shown(GuiSession& session) {
    return session.FindWindow(kFolderBrowserTitle, Millis(0)).id != 0;
}

// Waits for the browser to close; when it stays, keeps a picture of the display for the log.
bool Closed(GuiSession& session, const WindowRect& browser) {
    if (WaitUntil([&] { return !Shown(session); }, kWindowLimit)) {
        return true;
    }
    cv::imwrite(session.Folder() + "/folder-browser-stayed.png", session.Screenshot(browser));
    return false;
}

}  // namespace

bool DesktopFolderBrowserAvailable() {
    // Kept loaded: unloading would drop the memory GTK's start-up keeps in its own globals,
    // which the leak checker of the address sanitizer build would then report as lost.
    return dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY) != nullptr;
}

void UseFolderBrowser(const std::string& home, FolderBrowserKind kind) {
    const bool desktop = kind == FolderBrowserKind::kDesktop;
    std::filesystem::create_directories(home + "/.fltk/fltk.org");
    std::ofstream(home + "/.fltk/fltk.org/fltk.prefs")
        << "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
           "[.]\n\n[./options]\nFNFCUsesGTK:"
        << (desktop ? 1 : 0) << "\n";
    if (desktop) {
        std::filesystem::create_directories(home + "/.config/gtk-2.0");
        std::ofstream(home + "/.config/gtk-2.0/gtkfilechooser.ini")
            << "[Filechooser Settings]\nLocationMode=filename-entry\n";
    }
}

WindowRect WaitForFolderBrowser(GuiSession& session, Millis limit) {
    WindowRect browser = session.FindWindow(kFolderBrowserTitle, limit);
    if (browser.id == 0 || !WaitUntil([&] { return Drawn(session, browser); }, limit)) {
        return {};
    }
    return browser;
}

bool PickInFolderBrowser(GuiSession& session, const WindowRect& browser, FolderBrowserKind kind,
                         const std::string& name) {
    if (kind == FolderBrowserKind::kToolkit) {
        // The file name input has the focus and holds the folder shown, with its "/".
        session.PressKey(browser, "End");
        session.TypeText(browser, name);
        const WindowRect now = session.Refresh(browser);
        session.Click(now, now.width - 147, now.height - 24);  // "OK"
    } else {
        // The location entry has the focus and is empty.
        session.TypeText(browser, name);
        session.PressKey(browser, "Return");
    }
    return Closed(session, browser);
}

bool CancelFolderBrowser(GuiSession& session, const WindowRect& browser) {
    session.PressKey(browser, "Escape");
    return Closed(session, browser);
}

}  // namespace orv::test
