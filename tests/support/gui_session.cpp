/*
 * Runs a program on a private Xvfb display and acts as its user: it finds windows, sends mouse and
 * key events through XTest, and takes screenshots. A GuiSession starts the display in its
 * constructor; the program and an optional window manager are started on it later, and the
 * destructor ends them all. Windows are passed around as WindowRect snapshots, which Refresh
 * renews from the X id, with id 0 standing for no window. Program exits are reaped in WaitForExit,
 * which the running check and the signal sender also go through. The window searches build on
 * Children and ClientWindows, and those with a limit poll through WaitUntil.
 */
#include "tests/support/gui_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_env.h"

extern char** environ;

namespace orv::test {
namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

// The counter is shared by the sessions of this test process, so each gets a folder of its own:
// gui-0, gui-1 and so on.
std::string NextSessionFolder() {
    static std::atomic<int> counter{0};
    return MakeSubfolder("gui-" + std::to_string(counter++));
}

// The "NAME=" part of an environment entry "NAME=value".
std::string EntryName(const std::string& entry) {
    // The "=" stays in the result, so that names are compared whole. An entry without "=" gives an
    // empty name, as npos + 1 wraps to 0.
    return entry.substr(0, entry.find('=') + 1);
}

// Spawns argv with extra environment entries, in folder (empty = current). Returns the pid.
// An extra entry replaces an inherited one of the same name (getenv would see the first).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& folder, int keepFd = -1) {
    // Everything that allocates is prepared before fork: in a process with several threads, the
    // child may only make async-signal-safe calls until execve.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string name = EntryName(*e);
        bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(),
                                    [&](const std::string& x) { return EntryName(x) == name; });
        if (!replaced) {
            env.emplace_back(*e);
        }
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not change from here until execve; the same
    // holds for args and argp.
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);

    // The parent gets -1 when fork fails. A program that cannot be executed still yields a valid
    // pid and shows up later as exit code 127.
    pid_t pid = fork();
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            // _exit skips the exit handlers and stream buffers copied from the parent, which must
            // not run twice.
            _exit(127);
        }
        // The child must not inherit the test's X connection, pipes or log files; a pipe end left
        // open in it would hide the end of file from the reader. Standard input, output and error
        // stay.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepFd) {
                close(fd);
            }
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Polls without blocking and gives the exit code, or 128 plus the signal number for a killed
// process (137 for SIGKILL). No value means that it still runs at the limit or that waitpid
// failed. A zero limit checks once.
std::optional<int> ReapWithin(pid_t pid, Millis limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status))
                                     : std::optional<int>(128 + WTERMSIG(status));
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(Millis(20));
    }
}

// The blocking wait is bearable because SIGKILL cannot be caught or ignored; without it the
// process would stay as a zombie.
void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The window's UTF-8 name (_NET_WM_NAME), which toolkits set for titles beyond Latin-1.
std::optional<std::string> NetWindowName(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length 4096 counts 32-bit units, so names of up to 16384 bytes are read whole.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 4096,
                           False, utf8, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> name;
    // With format 8, count is the number of bytes, so the name may hold any UTF-8 text.
    if (type == utf8 && format == 8) {
        name = std::string(reinterpret_cast<char*>(data), count);
    }
    XFree(data);
    return name;
}

// The UTF-8 name decides alone when there is one; WM_NAME is looked at only without it. A window
// with neither matches no title, not even the empty one.
bool WindowNameIs(Display* display, Window window, const std::string& title) {
    if (std::optional<std::string> utf8 = NetWindowName(display, window)) {
        return *utf8 == title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return false;
    }
    bool same = title == name;
    XFree(name);
    return same;
}

// IsViewable also requires that all ancestors are mapped, so a child of a hidden window does not
// count.
bool IsMapped(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Xlib's default handler ends the process on an error. Windows can vanish between being listed and
// being asked about, so errors are dropped here and the calls report failure through their
// results.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once even with a zero limit. The
// limit is not checked during a test, so a slow condition can overrun it.
bool WaitUntil(const std::function<bool()>& condition, Millis limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(Millis(50));
    }
    return true;
}

// The error handler is process-wide and is set before the first X call. A display that fails to
// start shows in DisplayReady.
GuiSession::GuiSession() : folder_(NextSessionFolder()) {
    XSetErrorHandler(IgnoreXErrors);
    StartDisplay();
}

// The display's clients go before the display itself. The server first gets SIGTERM and five
// seconds, so that it can remove its lock file and socket; SIGKILL follows only if it stays.
GuiSession::~GuiSession() {
    StopProgram();
    if (windowManagerPid_ > 0) {
        KillAndReap(windowManagerPid_);
    }
    if (display_ != nullptr) {
        XCloseDisplay(AsDisplay(display_));
    }
    if (displayPid_ > 0) {
        kill(displayPid_, SIGTERM);
        if (!ReapWithin(displayPid_, Millis(5000))) {
            KillAndReap(displayPid_);
        }
    }
}

bool GuiSession::StartDisplay() {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    // With -displayfd the server picks a free display number and writes it, ended by a newline, to
    // the pipe once it accepts connections. The descriptor is passed by number, so Spawn must keep
    // exactly that one open.
    displayPid_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                         "2048x1536x24", "-nolisten", "tcp", "-noreset"},
                        {}, "", fds[1]);
    // With the parent's write end closed, a server that dies early gives end of file at once;
    // otherwise the loop would wait out its 30 seconds.
    close(fds[1]);
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    // Reads one character at a time up to the newline: "7" and a newline make the display name
    // ":7". The limit applies to each character anew.
    while (poll(&waiting, 1, 30000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        return false;
    }
    displayName_ = ":" + number;
    display_ = XOpenDisplay(displayName_.c_str());
    return display_ != nullptr;
}

bool GuiSession::DisplayReady() const {
    return display_ != nullptr;
}

// Only one program runs at a time. One that ended by itself must first be reaped through
// WaitForExit or ProgramRunning, as programPid_ stays set until then.
bool GuiSession::StartProgram(const std::string& devices) {
    if (!DisplayReady() || programPid_ > 0) {
        return false;
    }
    // Forgets the exit code of an earlier run, which WaitForExit would otherwise hand out again.
    programExit_.reset();
    std::vector<std::string> env = {"DISPLAY=" + displayName_, "ORV_TEST_DEVICES=" + devices,
                                    "ORV_TEST_FORMAT_LOG=" + FormatLogPath(),
                                    "ORV_TEST_FRAME_LOG=" + FrameLogPath(),
                                    "LIBGL_ALWAYS_SOFTWARE=1"};
    env.insert(env.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    programPid_ = Spawn({program_}, env, folder_);
    return programPid_ > 0;
}

// Takes effect at the next StartProgram; a running program is not touched.
void GuiSession::UseProgram(const std::string& program,
                            const std::vector<std::string>& extraEnvironment) {
    program_ = program;
    extraEnvironment_ = extraEnvironment;
}

bool GuiSession::StartWindowManager(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& environment) {
    if (!DisplayReady() || windowManagerPid_ > 0) {
        return false;
    }
    std::vector<std::string> env = {"DISPLAY=" + displayName_};
    env.insert(env.end(), environment.begin(), environment.end());
    windowManagerPid_ = Spawn(argv, env, folder_);
    return windowManagerPid_ > 0;
}

// Climbs from parent to parent until the next one is the root window. Under a window manager that
// reparents, this ends at its frame; without one, at the program's own top-level window. The
// result has id 0 when a window vanishes on the way.
WindowRect GuiSession::TopLevelOf(const WindowRect& window) {
    Display* display = AsDisplay(display_);
    Window current = window.id;
    while (current != 0) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) {
            return {};
        }
        // XQueryTree allocates the list of children even though only the parent is wanted.
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root) {
            break;
        }
        current = parent;
    }
    WindowRect top;
    top.id = current;
    return Refresh(top);
}

std::string GuiSession::FormatLogPath() const {
    return folder_ + "/delivered-formats.log";
}

std::string GuiSession::FrameLogPath() const {
    return folder_ + "/delivered-frames.log";
}

// The last matching line wins, so this is the camera's latest format: the line "0 1600x1200 MJPG"
// gives "1600x1200 MJPG" for camera 0. It is empty while nothing was logged.
std::string GuiSession::DeliveredFormat(int cameraIndex) const {
    std::ifstream log(FormatLogPath());
    std::string last;
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        int index = 0;
        std::string format;
        if (fields >> index && index == cameraIndex && std::getline(fields >> std::ws, format)) {
            last = format;
        }
    }
    return last;
}

std::string GuiSession::DeliveredSize(int cameraIndex) const {
    const std::string format = DeliveredFormat(cameraIndex);
    // Cuts at the first blank, "1600x1200 MJPG" to "1600x1200"; an empty format stays empty.
    return format.substr(0, format.find(' '));
}

// Once the program is reaped its pid is cleared, as the system may give it to another process, and
// later calls return the kept exit code.
std::optional<int> GuiSession::WaitForExit(Millis limit) {
    if (programPid_ <= 0) {
        return programExit_;
    }
    programExit_ = ReapWithin(programPid_, limit);
    if (programExit_) {
        programPid_ = -1;
    }
    return programExit_;
}

// A program found to have ended is reaped here, and its exit code stays available through
// WaitForExit.
bool GuiSession::ProgramRunning() {
    return programPid_ > 0 && !WaitForExit(Millis(0));
}

bool GuiSession::SendSignal(int signalNumber) {
    // The check comes first so that the signal cannot reach a foreign process that got the pid of
    // a reaped one.
    return ProgramRunning() && kill(programPid_, signalNumber) == 0;
}

// Looks at direct children only. The kernel cuts the name in stat to 15 characters, so a longer
// name never matches.
std::vector<pid_t> GuiSession::ChildrenNamed(const std::string& name) {
    std::vector<pid_t> children;
    if (!ProgramRunning()) {
        return children;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks and brackets.
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t open = text.find('(');
        const size_t close = text.rfind(')');
        // A process can end between the listing and the reading; its text is then empty and it is
        // skipped.
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (text.substr(open + 1, close - open - 1) == name && parent == programPid_) {
            children.push_back(static_cast<pid_t>(std::stol(pid)));
        }
    }
    return children;
}

// The exit code is not kept: after this, WaitForExit returns no value.
void GuiSession::StopProgram() {
    if (programPid_ > 0) {
        KillAndReap(programPid_);
        programPid_ = -1;
    }
}

// x and y are relative to the parent window, rootX and rootY to the screen. A child at (10, 20) in
// a borderless window at (100, 50) has rootX 110 and rootY 70. A destroyed window comes back with
// id 0, which callers use to see that it is gone.
WindowRect GuiSession::Refresh(const WindowRect& window) {
    WindowRect rect;
    Display* display = AsDisplay(display_);
    XWindowAttributes attributes;
    if (window.id == 0 || XGetWindowAttributes(display, window.id, &attributes) == 0) {
        return rect;
    }
    rect.id = window.id;
    rect.x = attributes.x;
    rect.y = attributes.y;
    rect.width = attributes.width;
    rect.height = attributes.height;
    Window child = 0;
    XTranslateCoordinates(display, window.id, DefaultRootWindow(display), 0, 0, &rect.rootX,
                          &rect.rootY, &child);
    return rect;
}

// Lists the mapped direct children in stacking order, lowest first, as XQueryTree gives them. One
// that vanishes after the mapped check is included with id 0.
std::vector<WindowRect> GuiSession::Children(const WindowRect& parent) {
    std::vector<WindowRect> result;
    Display* display = AsDisplay(display_);
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (parent.id == 0 || XQueryTree(display, parent.id, &root, &up, &children, &count) == 0) {
        return result;
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (IsMapped(display, children[i])) {
            WindowRect probe;
            probe.id = children[i];
            result.push_back(Refresh(probe));
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

// Counts open menus too, which is how tests notice them. The display must be open, since
// DefaultRootWindow reads from the connection.
size_t GuiSession::TopLevelWindows() {
    WindowRect root;
    root.id = DefaultRootWindow(AsDisplay(display_));
    return Children(root).size();
}

// A named top-level window is taken as the client itself; for an unnamed one its direct children
// are added after it, so clients are found with or without a window manager's frame.
std::vector<WindowRect> GuiSession::ClientWindows() {
    Display* display = AsDisplay(display_);
    WindowRect root;
    root.id = DefaultRootWindow(display);
    std::vector<WindowRect> clients;
    for (const WindowRect& top : Children(root)) {
        clients.push_back(top);
        char* name = nullptr;
        if (XFetchName(display, top.id, &name) != 0 && name != nullptr) {
            XFree(name);
            continue;
        }
        // An unnamed top-level window may be a window manager's frame around a client.
        for (const WindowRect& inside : Children(top)) {
            clients.push_back(inside);
        }
    }
    return clients;
}

std::vector<WindowRect> GuiSession::FindWindows(const std::string& title) {
    std::vector<WindowRect> found;
    if (!DisplayReady()) {
        return found;
    }
    Display* display = AsDisplay(display_);
    for (const WindowRect& top : ClientWindows()) {
        if (WindowNameIs(display, top.id, title)) {
            found.push_back(top);
        }
    }
    return found;
}

// When several windows have the title, the first of FindWindows is returned. With a zero limit it
// looks once without waiting.
WindowRect GuiSession::FindWindow(const std::string& title, Millis limit) {
    WindowRect found;
    WaitUntil(
        [&] {
            std::vector<WindowRect> windows = FindWindows(title);
            if (!windows.empty()) {
                found = windows.front();
            }
            return !windows.empty();
        },
        limit);
    return found;
}

void GuiSession::Move(const WindowRect& window, int x, int y) {
    Display* display = AsDisplay(display_);
    XMoveWindow(display, window.id, x, y);
    XSync(display, False);
    // The program or a window manager may apply the move later, so this waits until the screen
    // position is the one asked for, the window is gone, or ten seconds are over.
    WaitUntil(
        [&] {
            WindowRect now = Refresh(window);
            return now.id == 0 || (now.rootX == x && now.rootY == y);
        },
        Millis(10000));
}

void GuiSession::Click(const WindowRect& window, int x, int y, int button) {
    Display* display = AsDisplay(display_);
    // The window may have moved since the caller's snapshot, so its screen position is asked for
    // anew. The event goes to whatever window is on top at that point.
    WindowRect now = Refresh(window);
    XTestFakeMotionEvent(display, -1, now.rootX + x, now.rootY + y, CurrentTime);
    XSync(display, False);
    // The pauses let the program handle the motion before the press, and the press before the
    // release.
    std::this_thread::sleep_for(Millis(50));
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(Millis(50));
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void GuiSession::PressKey(const WindowRect& window, const std::string& keysym) {
    Display* display = AsDisplay(display_);
    // XTest keys go to the window with the input focus, so it is set first and given time to
    // settle. The window must be viewable for that.
    XSetInputFocus(display, window.id, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(Millis(100));
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(Millis(50));
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void GuiSession::TypeText(const WindowRect& window, const std::string& text) {
    Display* display = AsDisplay(display_);
    XSetInputFocus(display, window.id, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(Millis(100));
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (char c : text) {
        // Printable ASCII keysyms equal their character codes.
        const KeySym keysym = static_cast<unsigned char>(c);
        const KeyCode code = XKeysymToKeycode(display, keysym);
        int perCode = 0;
        KeySym* levels = XGetKeyboardMapping(display, code, 1, &perCode);
        // A character that is not on the key's first level needs Shift: for 'A' the first level is
        // 'a', so Shift is held, while for 'a' it is not.
        const bool shifted = levels != nullptr && perCode > 1 && levels[0] != keysym;
        if (levels != nullptr) {
            XFree(levels);
        }
        if (shifted) {
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        // Shift is released after each character, so that it does not change the next one.
        if (shifted) {
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        }
        XSync(display, False);
        std::this_thread::sleep_for(Millis(40));
    }
}

// Asks the program to close the window, as a window manager does for its close button. The program
// decides what follows, so callers have to wait for the effect.
void GuiSession::CloseWindow(const WindowRect& window) {
    Display* display = AsDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window.id, False, NoEventMask, &event);
    XSync(display, False);
}

// Finds windows that have no usable title, by their exact size without a window manager's frame.
WindowRect GuiSession::FindWindowOfSize(int width, int height, Millis limit) {
    WindowRect found;
    WaitUntil(
        [&] {
            for (const WindowRect& top : ClientWindows()) {
                if (top.width == width && top.height == height) {
                    found = top;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

cv::Mat GuiSession::Screenshot(const WindowRect& window) {
    Display* display = AsDisplay(display_);
    WindowRect now = Refresh(window);
    if (now.id == 0) {
        return {};
    }
    // XGetImage fails for a window that is unmapped or reaches beyond the screen, which gives an
    // empty picture. Other windows lying over this one appear in the image.
    XImage* image = XGetImage(display, now.id, 0, 0, now.width, now.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    cv::Mat picture(now.height, now.width, CV_8UC3);
    for (int y = 0; y < now.height; ++y) {
        for (int x = 0; x < now.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            cv::Vec3b& out = picture.at<cv::Vec3b>(y, x);
            // The 24-bit display keeps red in the high byte and blue in the low one, while OpenCV
            // wants blue first: 0xff8000 becomes (0, 128, 255).
            out[0] = pixel & 0xff;
            out[1] = (pixel >> 8) & 0xff;
            out[2] = (pixel >> 16) & 0xff;
        }
    }
    XDestroyImage(image);
    return picture;
}

}  // namespace orv::test
