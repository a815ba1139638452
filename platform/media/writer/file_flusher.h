// Keeping a file that a graph writes on the disk as it grows, so that a power cut in the middle
// of a recording loses at most the last second of it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace orv::media {

// How often the data of a file being written are flushed: at most this long after one flush
// has ended the next begins, so with a disk that takes no longer than this for one, nothing
// stays in memory only for more than twice this.
constexpr auto kWrittenFileFlushPeriod = std::chrono::milliseconds(500);

// Flushes one file that a writer of the graph fills. The flushes run on a thread of their own
// (desktop::RunFlushInBackground): neither the thread that makes or drops the flusher nor the
// streaming thread that writes ever waits for one. Made and dropped on one thread.
class FileFlusher {
  public:
    // Starts flushing the file at path, which exists already: the entries of its folders at
    // once (the file has just been made), then its data every kWrittenFileFlushPeriod.
    explicit FileFlusher(std::string path);
    // The writer has closed the file: one last flush of its data and metadata follows (headers
    // and index written at the end), on the flusher's thread, which then ends. Returns at once.
    ~FileFlusher();
    FileFlusher(const FileFlusher&) = delete;
    FileFlusher& operator=(const FileFlusher&) = delete;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace orv::media
