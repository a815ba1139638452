// Driving the real program in a virtual X display: start it, find its windows, click, type and
// take screenshots. Every GUI test owns one GuiSession; sessions of parallel tests never share a
// display or a working folder.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <opencv2/core.hpp>

namespace orv::test {

using std::chrono_literals::operator""s;
using Millis = std::chrono::milliseconds;

// Polls condition every 50 ms until it holds or limit passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition, Millis limit);

struct WindowRect {
    unsigned long id = 0;  // X window id; 0 when there is no such window
    int x = 0;             // relative to the parent window (top-level: to the screen)
    int y = 0;
    int width = 0;
    int height = 0;
    int rootX = 0;  // absolute screen position
    int rootY = 0;
};

class GuiSession {
  public:
    GuiSession();
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    // True when the virtual display runs and this session is connected to it.
    bool DisplayReady() const;
    // The virtual display's name, such as ":3".
    const std::string& DisplayName() const { return displayName_; }
    // The working folder the program runs in (absolute; made anew for each session).
    const std::string& Folder() const { return folder_; }

    // Starts the program in Folder() with the given test devices. False if it could not start.
    bool StartProgram(const std::string& devices);
    // Makes StartProgram start program (an absolute path) instead of the built program, with
    // the extra environment entries ("NAME=value") added.
    void UseProgram(const std::string& program, const std::vector<std::string>& extraEnvironment);
    // The size the test camera cameraIndex was last made to deliver, "640x480"; "" before any.
    std::string DeliveredSize(int cameraIndex) const;
    // The whole format it was last made to deliver: size, FOURCC and frames per second, as
    // "1600x1200 MJPG 30"; "" before any.
    std::string DeliveredFormat(int cameraIndex) const;
    // The test cameras' log of every frame they delivered (tests/support/delivered_frames.h).
    std::string FrameLogPath() const;
    // Waits for the program to end; its exit code, or nothing after the limit (or a signal).
    std::optional<int> WaitForExit(Millis limit);
    bool ProgramRunning();
    // Sends the signal (SIGTERM, SIGKILL, ...) to the running program; false when none runs.
    bool SendSignal(int signalNumber);
    // The processes the running program started that run the named program now (as
    // /proc/<pid>/comm names it); none when no program runs.
    std::vector<pid_t> ChildrenNamed(const std::string& name);

    // Starts a window manager (argv[0] an absolute path) on the display, with the extra
    // environment entries; it runs until the session ends. False if it could not start.
    bool StartWindowManager(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment = {});
    // The top-level window that holds window (a window manager's frame around a client, or
    // the window itself); id 0 when it is gone.
    WindowRect TopLevelOf(const WindowRect& window);

    // Top-level windows here and below are the mapped children of the root and, under a
    // window manager, the clients inside its frames (the mapped children of unnamed ones).
    // The top-level window named title (_NET_WM_NAME in UTF-8 where the window has one, else
    // WM_NAME), waiting up to limit for it to be mapped.
    WindowRect FindWindow(const std::string& title, Millis limit = Millis(30000));
    // The mapped top-level windows named title, now (none when there are none).
    std::vector<WindowRect> FindWindows(const std::string& title);
    // A mapped top-level window of exactly this size, waiting up to limit for one.
    WindowRect FindWindowOfSize(int width, int height, Millis limit = Millis(30000));
    // How many top-level windows are mapped now (a popup menu is one).
    size_t TopLevelWindows();
    // The mapped child windows of a window, in stacking order.
    std::vector<WindowRect> Children(const WindowRect& parent);
    // Refreshes a window's geometry; id 0 when it is gone.
    WindowRect Refresh(const WindowRect& window);

    // Moves a top-level window to x, y on the screen, as a user drags one aside, and waits
    // until it is there.
    void Move(const WindowRect& window, int x, int y);
    // Left-clicks (or another button) at x, y relative to the window.
    void Click(const WindowRect& window, int x, int y, int button = 1);
    // Gives the window the keyboard focus and presses and releases one key (an X keysym name
    // such as "Escape" or "Return").
    void PressKey(const WindowRect& window, const std::string& keysym);
    // Gives the window the keyboard focus and types text (printable ASCII) key by key.
    void TypeText(const WindowRect& window, const std::string& text);
    // Asks the window to close as a window manager's close box does (WM_DELETE_WINDOW).
    void CloseWindow(const WindowRect& window);
    // The window's pixels as a BGR picture (empty when it cannot be read).
    cv::Mat Screenshot(const WindowRect& window);

  private:
    bool StartDisplay();
    std::string FormatLogPath() const;
    std::vector<WindowRect> ClientWindows();
    void StopProgram();

    std::string folder_;
    std::string program_ = ORV_EXECUTABLE;
    std::vector<std::string> extraEnvironment_;
    std::string displayName_;
    pid_t displayPid_ = -1;
    pid_t programPid_ = -1;
    pid_t windowManagerPid_ = -1;
    std::optional<int> programExit_;
    void* display_ = nullptr;  // Display*, kept opaque here so tests need no X11 header
};

}  // namespace orv::test
