#include "repair/avi_repair.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/media/avi/repair/avi_layout.h"
#include "platform/media/avi/repair/folder_entries.h"
#include "platform/media/avi/repair/foreign_use.h"
#include "platform/media/avi/repair/unfinished_avis.h"
#include "repair/ffmpeg/av_remux.h"
#include "repair/walk/avi_chunk_walk.h"

namespace orv::repair {
namespace {

using media::AviState;
using media::InspectAvi;
using media::kQuietSeconds;
using media::RepairOutcome;
using media::RepairResult;
using media::RepairStop;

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
    NewFileGuard(int folder, media::NewFile file) : folder_(folder), file_(std::move(file)) {}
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
    media::NewFile file_;
    bool kept_ = false;
};

double SecondsSince(const struct timespec& when) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec - when.tv_sec) + double(now.tv_nsec - when.tv_nsec) / 1e9;
}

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
    if (media::OthersWriteOrLock(info)) {
        return InUse();
    }
    const double age = SecondsSince(info.st_mtim);
    if (age >= kQuietSeconds) {
        return {RepairResult::kRepaired, ""};
    }
    if (recent == RecentFiles::kTakeAtOnce) {
        return {RepairResult::kRepaired, ""};
    }
    if (!stop.Sleep(kQuietSeconds - std::max(age, 0.0))) {
        return {RepairResult::kStopped, ""};
    }
    if (!Unchanged(fd, info) || media::OthersWriteOrLock(info)) {
        return InUse();
    }
    return {RepairResult::kRepaired, ""};
}

bool HoldsAnything(const WalkResult& walked) {
    for (const ChunkTally& stream : walked.streams) {
        if (stream.chunks > 0) {
            return true;
        }
    }
    return false;
}

// The finished copy holds every picture and sound chunk the walk found in the original, byte
// for byte, as its own walk of the copy finds them (the copy's picture may go on in empty
// chunks, holding its last frame).
bool HoldsAll(int copy, const RemuxResult& made, const KeepGoing& keepGoing) {
    const media::AviLayout layout = InspectAvi(copy);
    if (layout.state != AviState::kComplete || layout.streams.size() != made.kinds.size()) {
        return false;
    }
    const WalkResult copied =
        WalkAviChunks(copy, layout.moviOffset + 12, made.kinds, nullptr, keepGoing);
    if (copied.stopped || copied.streams.size() != made.walked.streams.size()) {
        return false;
    }
    for (size_t i = 0; i < copied.streams.size(); ++i) {
        if (!(copied.streams[i] == made.walked.streams[i])) {
            return false;
        }
    }
    return true;
}

// Reads the original once into the new file, then reads the new file once to check it;
// progress goes from 0 to 1 over both.
RepairOutcome Copy(int original, int copy, RepairStop& stop, const RepairProgress& progress) {
    auto part = [&](double from) {
        return [&stop, &progress, from](uint64_t done, uint64_t total) {
            if (progress && total > 0) {
                progress(from + 0.5 * std::min(1.0, double(done) / double(total)));
            }
            return !stop.Stopped();
        };
    };
    const RemuxResult made = RemuxAvi(original, copy, part(0.0));
    if (stop.Stopped()) {
        return {RepairResult::kStopped, ""};
    }
    if (!made.input.readable || !HoldsAnything(made.walked)) {
        return Failed("nothing in it can be read");
    }
    if (!made.input.onlyPictureAndSound) {
        return Failed("it holds streams other than picture and sound");
    }
    if (!made.written) {
        return Failed("no finished copy of it could be written (is the disk full?)");
    }
    const bool holdsAll = HoldsAll(copy, made, part(0.5));
    if (stop.Stopped()) {
        return {RepairResult::kStopped, ""};
    }
    if (!holdsAll) {
        return Failed("a finished copy would hold less than the file");
    }
    return {RepairResult::kRepaired, ""};
}

// Flushes the file to the disk; told `waiting` several times a second meanwhile.
bool Flush(int fd, const std::function<void()>& waiting) {
    if (!waiting) {
        return fsync(fd) == 0;
    }
    std::mutex mutex;
    std::condition_variable woken;
    bool flushed = false;
    std::thread beat([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!woken.wait_for(lock, std::chrono::milliseconds(200), [&] { return flushed; })) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    });
    const bool done = fsync(fd) == 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        flushed = true;
    }
    woken.notify_all();
    beat.join();
    return done;
}

}  // namespace

RepairOutcome RepairAviInFolder(int folder, const std::string& name, RecentFiles recent,
                                RepairStop& stop, const RepairProgress& progress,
                                const RepairTelling& telling) {
    struct stat before {};
    const Descriptor original(media::OpenRegularFile(folder, name, &before));
    if (original.get() < 0 || InspectAvi(original.get()).state != AviState::kUnfinished) {
        return {};
    }
    // Held until the descriptor closes: another instance's repair program sees who works on
    // it, a recording (which locks its file) is never taken.
    if (flock(original.get(), LOCK_EX | LOCK_NB) != 0) {
        return media::LockedByARepairProgram(before)
                   ? RepairOutcome{RepairResult::kBeingRepaired, ""}
                   : InUse();
    }
    if (!media::StillTheSameEntry(folder, name, before)) {
        return {};  // another repair replaced it with a finished one meanwhile
    }
    const RepairOutcome quiet = CheckLeftAlone(original.get(), before, recent, stop);
    if (quiet.result != RepairResult::kRepaired) {
        return quiet;
    }
    NewFileGuard copy(folder, media::CreateNewFile(folder));
    if (copy.fd() < 0) {
        return Failed("no new file can be made in its folder");
    }
    if (telling.newFile) {
        telling.newFile(copy.name());
    }
    const RepairOutcome copied = Copy(original.get(), copy.fd(), stop, progress);
    if (copied.result != RepairResult::kRepaired) {
        return copied;
    }
    if (!Unchanged(original.get(), before) || media::OthersWriteOrLock(before)) {
        return InUse();
    }
    if (!media::TakeOverOwnerModeAndTimes(copy.fd(), before)) {
        return Failed("its owner and mode could not be kept");
    }
    if (!Flush(copy.fd(), telling.waiting)) {
        return Failed("its finished copy could not be written out");
    }
    const bool replaced = stop.UnlessStopped([&] {
        return media::StillTheSameEntry(folder, name, before) &&
               renameat(folder, copy.name().c_str(), folder, name.c_str()) == 0;
    });
    if (!replaced) {
        return stop.Stopped() ? RepairOutcome{RepairResult::kStopped, ""} : InUse();
    }
    copy.Keep();
    Flush(folder, telling.waiting);  // the new entry; the file itself was flushed before it took it
    return {RepairResult::kRepaired, ""};
}

}  // namespace orv::repair
