// FFmpeg input and output over a descriptor the caller opened, so that the libraries never
// open a path themselves (and so never follow a link). Internal to the repair.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

#include "repair/ffmpeg/av_remux.h"

namespace orv::repair {

// Reads (pread) or writes (pwrite) the file at fd from offset 0, and tells keepGoing how far
// it has come; once keepGoing says stop, every further call fails and Stopped() is true.
class AvFileIo {
  public:
    enum class Direction { kRead, kWrite };
    AvFileIo(int fd, Direction direction, const KeepGoing& keepGoing);
    ~AvFileIo();
    AvFileIo(const AvFileIo&) = delete;
    AvFileIo& operator=(const AvFileIo&) = delete;

    AVIOContext* Context() const { return context_; }  // null when it could not be made
    bool Stopped() const { return stopped_; }
    // Makes the format context end blocking work once keepGoing has said stop.
    void WatchFormat(AVFormatContext* format);

  private:
    static int Read(void* opaque, uint8_t* buffer, int size);
    static int Write(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
    static int Interrupted(void* opaque);
    bool Going();

    int fd_;
    const KeepGoing& keepGoing_;
    int64_t position_ = 0;
    int64_t size_ = 0;         // of the input as it was at the start; grows with the output
    int64_t writtenBack_ = 0;  // the output up to here has been handed to the disk
    bool stopped_ = false;
    AVIOContext* context_ = nullptr;
};

}  // namespace orv::repair
