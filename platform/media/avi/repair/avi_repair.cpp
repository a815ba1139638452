/*
 * Lists the unfinished AVIs of a folder and replaces a given one with a finished copy. The repair
 * notes the file's state when it opens it, writes the copy under a temporary name in the same
 * folder, reads that back to compare the two stream by stream, and renames it over the original
 * only if the original has not changed meanwhile. Every return before the rename leaves the
 * original in place, and a guard object removes the copy. A stop from another thread is polled
 * while copying and shut out by a mutex during the rename.
 */
#include "platform/media/avi/repair/avi_repair.h"

#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/media/avi/repair/av_remux.h"
#include "platform/media/avi/repair/avi_layout.h"
#include "platform/media/avi/repair/folder_entries.h"
#include "platform/media/avi/repair/foreign_use.h"

namespace orv::media {
namespace {

// A file written this recently may still be on its way in (a copy, another recorder).
constexpr double kQuietSeconds = 5.0;

// Owns one descriptor and closes it on every way out of a scope. A negative value, as a failed
// open gives, is held but not closed; copying is deleted because two owners would close the same
// number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The new file, removed unless it has taken the original's place.
class NewFileGuard {
  public:
    // Takes over the new file's descriptor and name, but only borrows the folder's descriptor,
    // which must stay open until the destructor has unlinked the name.
    NewFileGuard(int folder, NewFile file) : folder_(folder), file_(std::move(file)) {}
    ~NewFileGuard() {
        if (file_.fd >= 0) {
            close(file_.fd);
        }
        if (!kept_ && !file_.name.empty()) {
            unlinkat(folder_, file_.name.c_str(), 0);
        }
    }
    NewFileGuard(const NewFileGuard&) = delete;
    NewFileGuard& operator=(const NewFileGuard&) = delete;
    int fd() const { return file_.fd; }
    const std::string& name() const { return file_.name; }
    void Keep() { kept_ = true; }

  private:
    int folder_;
    NewFile file_;
    bool kept_ = false;
};

// Uses the wall clock because file times are on it, so the result is negative for a time in the
// future. The nanosecond part may be negative too: from 98.7 s to 100.2 s gives 2 - 0.5 = 1.5.
double SecondsSince(const struct timespec& when) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec - when.tv_sec) + double(now.tv_nsec - when.tv_nsec) / 1e9;
}

// Judges by identity, size and modification time without reading any data.
bool SameContents(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool Unchanged(int fd, const struct stat& before) {
    struct stat now {};
    return fstat(fd, &now) == 0 && SameContents(before, now);
}

RepairOutcome InUse() {
    return {RepairResult::kInUse, "another program is writing it"};
}

RepairOutcome Failed(const std::string& reason) {
    return {RepairResult::kFailed, reason};
}

// A file that someone writes, or wrote a moment ago, is not taken; with kWaitUntilQuiet the
// repair waits until it has been left alone for a while and looks again.
RepairOutcome CheckLeftAlone(int fd, const struct stat& info, RecentFiles recent,
                             RepairStop& stop) {
    // Comes before the age test, so a file in use is refused however old its last write is.
    if (SomeoneWritesOrLocks(fd, info)) {
        return InUse();
    }
    const double age = SecondsSince(info.st_mtim);
    if (age >= kQuietSeconds) {
        // Here kRepaired only means that the repair may go ahead; the caller returns any other
        // result as it is.
        return {RepairResult::kRepaired, ""};
    }
    if (recent == RecentFiles::kTakeAtOnce) {
        return {RepairResult::kRepaired, ""};
    }
    // Waits only for the rest of the quiet time: a file written 2 s ago is waited for 3 s more. A
    // time in the future counts as age 0, so the wait is never longer than 5 s.
    if (!stop.Sleep(kQuietSeconds - std::max(age, 0.0))) {
        return {RepairResult::kStopped, ""};
    }
    if (!Unchanged(fd, info) || SomeoneWritesOrLocks(fd, info)) {
        return InUse();
    }
    return {RepairResult::kRepaired, ""};
}

// Every stream of the copy holds at least what the same stream of the original holds.
bool HoldsAll(const AviTally& original, const AviTally& copy) {
    if (!copy.readable || copy.streams.size() != original.streams.size()) {
        return false;
    }
    // Streams are compared by position, so the copy must keep their order. Counts may be higher in
    // the copy, since the remux can repeat the last picture until the sound ends.
    for (size_t i = 0; i < original.streams.size(); ++i) {
        const StreamTally& a = original.streams[i];
        const StreamTally& b = copy.streams[i];
        if (a.video != b.video || a.codecId != b.codecId || a.codecTag != b.codecTag ||
            b.frames < a.frames || b.samples < a.samples) {
            return false;
        }
    }
    return true;
}

// A file may declare streams in its header and still have no frame in any of them; copying that
// would gain nothing.
bool HoldsAnything(const AviTally& tally) {
    for (const StreamTally& stream : tally.streams) {
        if (stream.frames > 0) {
            return true;
        }
    }
    return false;
}

// Reads the original into the new file, then reads the new file back; progress goes from 0
// to 1 over both.
RepairOutcome Copy(int original, int copy, RepairStop& stop, const RepairProgress& progress) {
    // Builds the callback for one of the two passes, each worth half of the progress: halfway
    // through the second, 0.5 + 0.5 * 0.5 = 0.75 is reported. The share is capped at 1 because the
    // total is only approximate. Its return value ends the pass once a stop is seen.
    auto part = [&](double from) {
        return [&stop, &progress, from](uint64_t done, uint64_t total) {
            if (progress && total > 0) {
                progress(from + 0.5 * std::min(1.0, double(done) / double(total)));
            }
            return !stop.Stopped();
        };
    };
    AviTally held;
    const bool written = RemuxAvi(original, copy, part(0.0), &held);
    // Asked before the tally is looked at, because a stopped pass can leave it unreadable and
    // would otherwise be reported as a failure.
    if (stop.Stopped()) {
        return {RepairResult::kStopped, ""};
    }
    if (!held.readable || !HoldsAnything(held)) {
        return Failed("nothing in it can be read");
    }
    if (!held.onlyPictureAndSound) {
        return Failed("it holds streams other than picture and sound");
    }
    if (!written) {
        return Failed("no finished copy of it could be written (is the disk full?)");
    }
    const AviTally copied = TallyAvi(copy, part(0.5));
    if (stop.Stopped()) {
        return {RepairResult::kStopped, ""};
    }
    // Both tests are needed: the tally shows that nothing was lost, the layout that the copy's
    // sizes are finished. Without the second, the copy could itself be found as unfinished next
    // time.
    if (!HoldsAll(held, copied) || InspectAvi(copy).state != AviState::kComplete) {
        return Failed("a finished copy would hold less than the file");
    }
    return {RepairResult::kRepaired, ""};
}

bool IsLeftoverNewFile(int folder, const std::string& name) {
    struct stat info {};
    const int fd = OpenRegularFile(folder, name, &info);
    if (fd < 0) {
        return false;
    }
    // Age alone does not tell a leftover from a running repair's file, which is given the
    // original's old times shortly before the rename; that repair still has it open for writing.
    const bool leftover = SecondsSince(info.st_mtim) >= kQuietSeconds && !SomeProcessWrites(info);
    close(fd);
    return leftover;
}

}  // namespace

void RepairStop::Stop() {
    // Waits here while UnlessStopped runs its function, so a replacement is either finished before
    // Stop returns or never begins.
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    woken_.notify_all();
}

bool RepairStop::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

bool RepairStop::Sleep(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked before waiting and after each wake-up, so an earlier stop returns
    // at once and a spurious wake-up does not shorten the wait.
    woken_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; });
    return !stopped_;
}

// False means either stopped or that replace itself failed; the caller tells them apart with
// Stopped(). As the mutex is held and not recursive, replace must not call this object's methods.
bool RepairStop::UnlessStopped(const std::function<bool()>& replace) {
    std::lock_guard<std::mutex> lock(mutex_);
    return !stopped_ && replace();
}

std::vector<UnfinishedAvi> FindUnfinishedAvis(int folder) {
    // The empty suffix matches every name. New files end in ".part", so the ".avi" listing below
    // does not pick them up.
    for (const std::string& name : RegularFilesEndingWith(folder, "")) {
        if (IsNewFileName(name) && IsLeftoverNewFile(folder, name)) {
            unlinkat(folder, name.c_str(), 0);
        }
    }
    std::vector<UnfinishedAvi> found;
    for (const std::string& name : RegularFilesEndingWith(folder, ".avi")) {
        struct stat info {};
        const Descriptor file(OpenRegularFile(folder, name, &info));
        if (file.get() >= 0 && InspectAvi(file.get()).state == AviState::kUnfinished) {
            found.push_back({name, static_cast<uint64_t>(info.st_size)});
        }
    }
    return found;
}

RepairOutcome RepairAviInFolder(int folder, const std::string& name, RecentFiles recent,
                                RepairStop& stop, const RepairProgress& progress) {
    struct stat before {};
    const Descriptor original(OpenRegularFile(folder, name, &before));
    if (original.get() < 0 || InspectAvi(original.get()).state != AviState::kUnfinished) {
        // The default outcome is kNotNeeded.
        return {};
    }
    const RepairOutcome quiet = CheckLeftAlone(original.get(), before, recent, stop);
    if (quiet.result != RepairResult::kRepaired) {
        return quiet;
    }
    NewFileGuard copy(folder, CreateNewFile(folder));
    if (copy.fd() < 0) {
        return Failed("no new file can be made in its folder");
    }
    const RepairOutcome copied = Copy(original.get(), copy.fd(), stop, progress);
    if (copied.result != RepairResult::kRepaired) {
        return copied;
    }
    // Data written to the original during the copy may be absent from the copy, so any change
    // since it was opened gives the copy up.
    if (!Unchanged(original.get(), before) || SomeoneWritesOrLocks(original.get(), before)) {
        return InUse();
    }
    // The data must reach the disk before the rename, or a power loss could leave the original's
    // name on an incomplete file.
    if (fsync(copy.fd()) != 0) {
        return Failed("its finished copy could not be written out");
    }
    if (!TakeOverOwnerModeAndTimes(copy.fd(), before)) {
        return Failed("its owner and mode could not be kept");
    }
    // The open descriptor still refers to the original even if its name now leads to another file,
    // so the name is checked again right before renameat replaces it in one step.
    const bool replaced = stop.UnlessStopped([&] {
        return StillTheSameEntry(folder, name, before) &&
               renameat(folder, copy.name().c_str(), folder, name.c_str()) == 0;
    });
    if (!replaced) {
        return stop.Stopped() ? RepairOutcome{RepairResult::kStopped, ""} : InUse();
    }
    // From here the guard only closes the descriptor; the temporary name is gone.
    copy.Keep();
    // Syncing the folder makes the rename itself last through a power loss.
    fsync(folder);
    return {RepairResult::kRepaired, ""};
}

RepairResult RepairUnfinishedAvi(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // The slash stays with the folder, so "/a.avi" gives "/" and "a.avi"; a path without a slash
    // is looked up in the current folder.
    const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const Descriptor folder(OpenFolder(folderPath));
    if (folder.get() < 0) {
        return RepairResult::kFailed;
    }
    RepairStop stop;
    const RepairOutcome outcome =
        RepairAviInFolder(folder.get(), name, RecentFiles::kTakeAtOnce, stop, nullptr);
    switch (outcome.result) {
        case RepairResult::kRepaired:
        case RepairResult::kNotNeeded:
            return outcome.result;
        // A file in use becomes kFailed here too. kStopped cannot arise, since nothing else can
        // reach the local stop.
        default:
            return RepairResult::kFailed;
    }
}

}  // namespace orv::media
