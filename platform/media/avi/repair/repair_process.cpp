/*
 * Starts the repair program with one pipe to its standard input and one from its standard output,
 * and turns what it prints into messages. Start sets the process and pipe ends up, Next is called
 * repeatedly until it reports the end, and HowItEnded then explains the exit. Nothing is ever
 * written to the input pipe: closing it is the request to stop. The process id stays set after the
 * end, so one object serves one successful start, and a separate flag tells whether the process
 * was already waited for.
 */
#include "platform/media/avi/repair/repair_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::media {
namespace {

constexpr const char* kRepairProgram = "orvanta-repair";

// Returns the folder with its slash, as "/usr/bin/" for "/usr/bin/player", so names can be
// appended directly; empty when the link cannot be read.
std::string OwnFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return "";
    }
    // readlink adds no terminating zero, so the length must be given.
    const std::string self(path, static_cast<size_t>(length));
    return self.substr(0, self.find_last_of('/') + 1);
}

bool IsProgram(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// The -1 makes a second call harmless, and in output_ it also tells Next that the output has
// ended.
void CloseIfOpen(int* fd) {
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

}  // namespace

std::string RepairProgramPath() {
    const std::string folder = OwnFolder();
    if (folder.empty()) {
        return "";
    }
    for (const std::string& candidate :
         {folder + kRepairProgram, folder + ORV_REPAIR_FROM_PROGRAM + "/" + kRepairProgram}) {
        if (IsProgram(candidate)) {
            return candidate;
        }
    }
    return "";
}

RepairProcess::~RepairProcess() {
    End(0);
}

bool RepairProcess::Start(const std::string& folder, const std::vector<std::string>& names,
                          bool atOnce) {
    const std::string program = RepairProgramPath();
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    // The order matters: the pipe is made last, so the earlier refusals have nothing to close.
    if (program.empty() || pid_ >= 0 || pipe2(toChild, O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    std::vector<std::string> arguments{program};
    if (atOnce) {
        arguments.push_back("--at-once");
    }
    arguments.push_back(folder);
    arguments.insert(arguments.end(), names.begin(), names.end());
    // argv points into the strings of arguments, which must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates at 0 and 1 stay open in the new program, while the pipe ends themselves close
    // on exec. Otherwise it would hold the writing end of its own input and never see that end.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // It starts with no signal blocked and each at its default, whatever this program set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here too: while this process held the writing end of the output
    // pipe, Next would never read its end.
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return false;
    }
    pid_ = pid;
    input_ = toChild[1];
    output_ = fromChild[0];
    pending_.clear();
    reaped_ = false;
    return true;
}

// Lines already buffered come first, before the time or the end of output is looked at, so one
// read that brought three lines serves three calls. *message is written only for kMessage.
RepairProcess::Heard RepairProcess::Next(double seconds, RepairMessage* message) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            *message = ParseRepairLine(pending_.substr(0, newline));
            pending_.erase(0, newline + 1);
            return Heard::kMessage;
        }
        if (output_ < 0) {
            return Heard::kEnded;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            limit - std::chrono::steady_clock::now());
        // Less than a millisecond left counts as none, so with seconds at 0 only a buffered line
        // can be returned and the pipe is not read.
        if (left.count() <= 0) {
            return Heard::kNothingYet;
        }
        struct pollfd watched {
            output_, POLLIN, 0
        };
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        if (ready <= 0) {
            continue;  // the time is checked above; EINTR reads again
        }
        char buffer[4096];
        // When the writer has gone, poll reports the hang-up and read returns 0, which ends the
        // output.
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got > 0) {
            pending_.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            CloseIfOpen(&output_);
            pending_.clear();  // a line cut short tells nothing
        }
    }
}

void RepairProcess::End(double seconds) {
    if (pid_ < 0) {
        return;
    }
    CloseIfOpen(&input_);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Looks every 10 ms whether it has ended. With seconds at 0 the loop is skipped and the kill
    // follows at once.
    while (!reaped_ && std::chrono::steady_clock::now() < limit) {
        Reap(false);
        if (!reaped_) {
            usleep(10000);
        }
    }
    if (!reaped_) {
        // Sent only while the process is not reaped, since its id could belong to another process
        // afterwards. The waiting Reap then collects it, so no zombie stays.
        kill(pid_, SIGKILL);
        Reap(true);
    }
    CloseIfOpen(&output_);
}

std::string RepairProcess::HowItEnded() {
    if (pid_ < 0) {
        return "";
    }
    if (!reaped_) {
        End(1.0);  // its output has ended; so does it, or it is made to
    }
    // A process that End had to kill is reported here too, as signal 9.
    if (WIFSIGNALED(status_)) {
        return std::string("the repair program ended on signal ") +
               std::to_string(WTERMSIG(status_)) + " (" + strsignal(WTERMSIG(status_)) + ")";
    }
    if (WIFEXITED(status_) && WEXITSTATUS(status_) != 0) {
        return "the repair program ended with code " + std::to_string(WEXITSTATUS(status_));
    }
    return "";
}

void RepairProcess::Reap(bool wait) {
    if (reaped_ || pid_ < 0) {
        return;
    }
    pid_t done = -1;
    do {
        done = waitpid(pid_, &status_, wait ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // waitpid gives 0 while the process still runs, which leaves reaped_ false. ECHILD means there
    // is no such child left to wait for, so it counts as reaped.
    reaped_ = done == pid_ || (done < 0 && errno == ECHILD);
}

}  // namespace orv::media
