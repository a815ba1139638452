#include "platform/desktop/disk_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace orv::desktop {
namespace {

// The flushes running on threads of their own. Never destroyed: a flush may still run while
// the process ends.
struct RunningFlushes {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

RunningFlushes& Running() {
    static RunningFlushes* running = new RunningFlushes();
    return *running;
}

// fsync, which a file system that keeps nothing to flush (a special file, a read-only mount)
// may refuse: there is then nothing that a power cut could lose.
bool Sync(int fd) {
    int result = 0;
    do {
        result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL || errno == EROFS;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        // A folder this user may pass through and write into but not read cannot be opened
        // to flush it; its entries are the kernel's to put on the disk then.
        return (flags & O_DIRECTORY) != 0 && (errno == EACCES || errno == EPERM);
    }
    const bool synced = Sync(fd);
    close(fd);
    return synced;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolders(const std::string& path) {
    const std::string folder = FolderOf(path);
    return SyncPath(folder, O_DIRECTORY) && SyncPath(folder + "/..", O_DIRECTORY);
}

}  // namespace

bool FlushNow(const std::string& path, FlushParts parts) {
    const bool file = parts == FlushParts::kFolders || SyncPath(path, 0);
    return file && (parts == FlushParts::kFile || SyncFolders(path));
}

FlushOutcome FlushWithin(const std::string& path, FlushParts parts,
                         std::chrono::milliseconds limit) {
    struct Result {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool onDisk = false;
    };
    auto result = std::make_shared<Result>();
    RunFlushInBackground([result, path, parts] {
        const bool onDisk = FlushNow(path, parts);
        std::lock_guard<std::mutex> guard(result->lock);
        result->finished = true;
        result->onDisk = onDisk;
        result->done.notify_all();
    });
    std::unique_lock<std::mutex> guard(result->lock);
    if (!result->done.wait_for(guard, limit, [&result] { return result->finished; })) {
        return FlushOutcome::kStillGoing;
    }
    return result->onDisk ? FlushOutcome::kOnDisk : FlushOutcome::kFailed;
}

void FlushInBackground(const std::string& path, FlushParts parts) {
    RunFlushInBackground([path, parts] { FlushNow(path, parts); });
}

void RunFlushInBackground(std::function<void()> work) {
    RunningFlushes& running = Running();
    {
        std::lock_guard<std::mutex> guard(running.lock);
        ++running.count;
    }
    std::thread([work = std::move(work), &running] {
        work();
        std::lock_guard<std::mutex> guard(running.lock);
        --running.count;
        running.ended.notify_all();
    }).detach();
}

bool WaitForFlushes(std::chrono::milliseconds limit) {
    RunningFlushes& running = Running();
    std::unique_lock<std::mutex> guard(running.lock);
    return running.ended.wait_for(guard, limit, [&running] { return running.count == 0; });
}

}  // namespace orv::desktop
