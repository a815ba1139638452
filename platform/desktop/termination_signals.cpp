#include "platform/desktop/termination_signals.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/desktop/message_box.h"

namespace orv::desktop {
namespace {

constexpr double kBoxRetrySeconds = 0.05;

int signalPipe[2] = {-1, -1};  // [0] read by the event loop, [1] written by the handler
void (*handler)() = nullptr;   // user-interface thread only
bool called = false;           // user-interface thread only

// Async-signal-safe: one write to a non-blocking pipe; a full pipe already holds a wake-up.
void OnSignal(int signalNumber) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void CallWhenNoBoxIsOpen(void*) {
    if (called) {
        return;
    }
    if (MessageBoxShown()) {
        if (Fl_Window* box = Fl::modal()) {
            box->hide();  // the box's own loop ends as if OK was pressed
        }
        Fl::add_timeout(kBoxRetrySeconds, CallWhenNoBoxIsOpen);
        return;
    }
    called = true;
    handler();
}

void OnPipeReadable(int fd, void*) {
    char bytes[16];
    while (read(fd, bytes, sizeof(bytes)) > 0) {
    }
    // Not called from here directly: this may run inside a box's own loop, in the middle of a
    // callback; a timeout runs from the event loop like any other event.
    Fl::add_timeout(0.0, CallWhenNoBoxIsOpen);
}

}  // namespace

void CallOnTerminationSignal(void (*onSignal)()) {
    if (handler != nullptr || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    handler = onSignal;
    Fl::add_fd(signalPipe[0], FL_READ, OnPipeReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace orv::desktop
