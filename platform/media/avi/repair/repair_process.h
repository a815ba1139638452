// The repair program (orvanta-repair, installed beside this program), run as a process of its
// own and heard over a pipe: this program never loads FFmpeg's libraries, and a repair program
// that crashes or hangs on a hostile file costs it nothing but that file's repair.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/media/avi/repair/repair_messages.h"

namespace orv::media {

// Where the repair program lies: beside this program's executable (the build tree), or where
// the installation puts it. Empty when it is in neither place.
std::string RepairProgramPath();

// One run of the repair program. Owned by one thread.
class RepairProcess {
  public:
    RepairProcess() = default;
    ~RepairProcess();  // ends it as End(0) does
    RepairProcess(const RepairProcess&) = delete;
    RepairProcess& operator=(const RepairProcess&) = delete;

    // Starts it on the named files of the folder (a file-system path); atOnce: files written a
    // moment ago are taken at once instead of waited for. False when it cannot be started.
    bool Start(const std::string& folder, const std::vector<std::string>& names, bool atOnce);

    enum class Heard { kMessage, kNothingYet, kEnded };
    // Waits up to seconds for its next line. kEnded once its output has ended (it exited,
    // crashed or was killed).
    Heard Next(double seconds, RepairMessage* message);

    // Tells it to stop (its input ends), waits up to seconds for it to end, then kills it.
    // Waits for the process in any case.
    void End(double seconds);

    // How it ended, once it has: "" for a normal end, else words for the user.
    std::string HowItEnded();

  private:
    void Reap(bool wait);

    pid_t pid_ = -1;
    int input_ = -1;   // its standard input, written by nobody: closed to stop it
    int output_ = -1;  // its standard output
    std::string pending_;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace orv::media
