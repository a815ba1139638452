// orvanta-repair: repairs unfinished recordings in a process of its own, so that the program
// with the window never loads FFmpeg's libraries and outlives whatever a hostile file does to
// them. Started by Orvanta as
//     orvanta-repair [--at-once] <folder> <name>...
// with a pipe on its standard input and output. It repairs the named files of the folder in
// turn and tells its progress on standard output (platform/media/avi/repair/repair_messages.h);
// when its standard input ends (the program closed it, or ended) it stops at once, leaving
// every file as it was. Files written a moment ago are waited for, unless --at-once.
// Exit code 0 once it has told "done", 2 for wrong arguments.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/media/avi/repair/folder_entries.h"
#include "platform/media/avi/repair/repair_messages.h"
#include "platform/media/avi/repair/repair_stop.h"
#include "repair/avi_repair.h"

namespace {

using orv::media::RepairStop;

constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// Writes lines to standard output from the repairing thread and the one that flushes; a
// reader that has gone stops the repair.
class Teller {
  public:
    explicit Teller(RepairStop& stop) : stop_(stop) {}

    void Tell(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t written = 0;
        while (written < line.size()) {
            const ssize_t done = write(STDOUT_FILENO, line.data() + written, line.size() - written);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                stop_.Stop();
                return;
            }
            written += static_cast<size_t>(done);
        }
        last_ = std::chrono::steady_clock::now();
    }

    // Progress, at most every kProgressEvery; `always`: also when it has not moved.
    void Progress(double fraction) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fraction_ = fraction;
            if (std::chrono::steady_clock::now() - last_ < kProgressEvery) {
                return;
            }
        }
        Tell(orv::media::ProgressLine(fraction));
    }

    void StillWorking() {
        double fraction = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fraction = fraction_;
        }
        Tell(orv::media::ProgressLine(fraction));
    }

  private:
    RepairStop& stop_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
    double fraction_ = 0;
};

// Stops the repair once standard input ends. Runs until the process ends.
void WatchInput(RepairStop* stop) {
    char byte[64];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, byte, sizeof byte);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            stop->Stop();
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto recent = orv::repair::RecentFiles::kWaitUntilQuiet;
    if (!arguments.empty() && arguments.front() == "--at-once") {
        recent = orv::repair::RecentFiles::kTakeAtOnce;
        arguments.erase(arguments.begin());
    }
    if (arguments.empty()) {
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    static RepairStop stop;  // outlives the watching thread, which the exit ends
    std::thread(WatchInput, &stop).detach();
    Teller teller(stop);
    const int folder = orv::media::OpenFolder(arguments.front());
    for (size_t i = 1; i < arguments.size() && folder >= 0 && !stop.Stopped(); ++i) {
        teller.Tell(orv::media::FileLine(i - 1));
        orv::repair::RepairTelling telling;
        telling.waiting = [&teller] { teller.StillWorking(); };
        telling.newFile = [&teller, i](const std::string& name) {
            teller.Tell(orv::media::NewFileLine(i - 1, name));
        };
        const orv::media::RepairOutcome outcome = orv::repair::RepairAviInFolder(
            folder, arguments[i], recent, stop,
            [&teller](double fraction) { teller.Progress(fraction); }, telling);
        teller.Tell(orv::media::OutcomeLine(i - 1, outcome));
    }
    if (folder >= 0) {
        close(folder);
    }
    teller.Tell(orv::media::DoneLine());
    return 0;
}
