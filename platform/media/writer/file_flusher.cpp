/*
 * Keeps a growing file on the disk through a background job that flushes it at intervals until it
 * is closed. The constructor gives the job a shared hold on the state, so path, lock and flag
 * outlive the flusher until the job returns. The destructor only raises the flag under the lock
 * and wakes the job, which then flushes once more and ends.
 */
#include "platform/media/writer/file_flusher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "platform/desktop/disk_flush.h"

namespace orv::media {

struct FileFlusher::State {
    std::string path;
    std::mutex lock;
    std::condition_variable closedNow;
    bool closed = false;  // the writer has closed the file
};

namespace {

void SyncData(int fd) {
    while (fdatasync(fd) != 0 && errno == EINTR) {
    }
}

// The flusher's thread. Holds the lock only while it waits, never while it flushes.
void FlushUntilClosed(const std::shared_ptr<FileFlusher::State>& state) {
    // Read-only is enough: on Linux a flush covers the file's written data whichever descriptor
    // wrote it.
    const int fd = open(state->path.c_str(), O_RDONLY | O_CLOEXEC);
    desktop::FlushNow(state->path, desktop::FlushParts::kFolders);
    if (fd < 0) {
        return;
    }
    std::unique_lock<std::mutex> guard(state->lock);
    while (!state->closedNow.wait_for(guard, kWrittenFileFlushPeriod,
                                      [&state] { return state->closed; })) {
        guard.unlock();
        SyncData(fd);
        guard.lock();
    }
    guard.unlock();
    while (fsync(fd) != 0 && errno == EINTR) {
    }
    close(fd);
}

}  // namespace

FileFlusher::FileFlusher(std::string path) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    desktop::RunFlushInBackground([state = state_] { FlushUntilClosed(state); });
}

FileFlusher::~FileFlusher() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->closed = true;
    state_->closedNow.notify_all();
}

}  // namespace orv::media
