// Repair of AVI recordings that were never finished (the process was killed, crashed or lost
// power while the multiplexer wrote): such a file holds its frames and sound but not its index
// or sizes, which the multiplexer writes only at the end. The repair only ever adds: a file is
// replaced only by a finished one that holds at least every picture and every sound sample
// that FFmpeg's demultiplexer reads in it, with the same codecs and tags, and its owner, mode
// and times. The folder is reached through its own descriptor; a file's name is a name in it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orv::media {

enum class RepairResult {
    kRepaired,   // the file was replaced by a complete one holding all it held
    kNotNeeded,  // complete, not an AVI, a link, or gone
    kInUse,      // a process writes or locks it, or it changed while it was looked at
    kStopped,    // the repair was stopped; the file is as it was
    kFailed,     // unfinished, and no copy holding all it holds could be made; kept as it was
};

struct RepairOutcome {
    RepairResult result = RepairResult::kNotNeeded;
    std::string reason;  // for kFailed and kInUse: why, in words for the user
};

// Stops a repair from another thread. Shared by the thread that repairs and the one that
// stops it.
class RepairStop {
  public:
    // Once it returns, the repair replaces no file any more; the one it writes is removed by
    // the repairing thread as soon as it sees the stop (within milliseconds).
    void Stop();
    bool Stopped() const;
    // Waits for seconds, or less when stopped; false when stopped.
    bool Sleep(double seconds);
    // Runs replace unless stopped, and holds a Stop back until it has run.
    bool UnlessStopped(const std::function<bool()>& replace);

  private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool stopped_ = false;
};

// Whether a file that was written in the last few seconds is waited for (until it has been
// left alone for that long, then looked at again) or left alone at once.
enum class RecentFiles { kWaitUntilQuiet, kTakeAtOnce };

// Told how far the repair of one file has come, 0 to 1.
using RepairProgress = std::function<void(double)>;

// An unfinished AVI found in a folder.
struct UnfinishedAvi {
    std::string name;
    uint64_t bytes = 0;
};

// The unfinished AVIs (names ending with ".avi", regular files, no links) directly in the
// open folder, sorted by name. Also removes what an earlier repair that was killed left of its
// new files.
std::vector<UnfinishedAvi> FindUnfinishedAvis(int folder);

// Repairs the file called name in the open folder (see the head of this file). Any thread.
RepairOutcome RepairAviInFolder(int folder, const std::string& name, RecentFiles recent,
                                RepairStop& stop, const RepairProgress& progress);

// Repairs the AVI at path (a file-system path) that this program has just stopped writing, at
// once. kRepaired, kNotNeeded or kFailed. Any thread; takes as long as reading it twice.
RepairResult RepairUnfinishedAvi(const std::string& path);

}  // namespace orv::media
