/*
 * Serves libavformat's reads, writes and seeks from a descriptor, keeping its own position, so the
 * descriptor's file offset is neither used nor moved. Read and Write ask Going before they touch
 * the file; its first refusal is latched in stopped_, which Interrupted also reports to a watched
 * format. keepGoing is held by reference and must outlive the object, as the object must outlive
 * each format that uses its context.
 */
#include "repair/ffmpeg/av_file_io.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::repair {
namespace {

constexpr int kBufferBytes = 1 << 16;
// A new file is handed to the disk this often as it is written, so that the flush at its end
// has little left to wait for.
constexpr int64_t kWriteBackBytes = int64_t{32} << 20;

}  // namespace

AvFileIo::AvFileIo(int fd, Direction direction, const KeepGoing& keepGoing)
    : fd_(fd), keepGoing_(keepGoing) {
    struct stat info {};
    size_ = fstat(fd, &info) == 0 ? info.st_size : 0;
    // Comes from av_malloc because the library may free this buffer and put one of its own in its
    // place.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) {
        return;
    }
    const bool write = direction == Direction::kWrite;
    context_ = avio_alloc_context(buffer, kBufferBytes, write ? 1 : 0, this, write ? nullptr : Read,
                                  write ? Write : nullptr, Seek);
    if (context_ == nullptr) {
        av_free(buffer);
    }
}

AvFileIo::~AvFileIo() {
    if (context_ != nullptr) {
        // Frees the buffer the context holds now, which need not be the one the constructor made;
        // avio_context_free leaves it alone.
        av_freep(&context_->buffer);
        avio_context_free(&context_);
    }
}

void AvFileIo::WatchFormat(AVFormatContext* format) {
    format->interrupt_callback.callback = Interrupted;
    format->interrupt_callback.opaque = this;
}

bool AvFileIo::Going() {
    if (!stopped_ && !keepGoing_(static_cast<uint64_t>(position_), static_cast<uint64_t>(size_))) {
        stopped_ = true;
    }
    return !stopped_;
}

int AvFileIo::Read(void* opaque, uint8_t* buffer, int size) {
    auto* io = static_cast<AvFileIo*>(opaque);
    if (!io->Going()) {
        return AVERROR_EXIT;
    }
    ssize_t got = -1;
    do {
        got = pread(io->fd_, buffer, static_cast<size_t>(size), io->position_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return AVERROR(EIO);
    }
    if (got == 0) {
        return AVERROR_EOF;
    }
    io->position_ += got;
    return static_cast<int>(got);
}

int AvFileIo::Write(void* opaque, uint8_t* buffer, int size) {
    auto* io = static_cast<AvFileIo*>(opaque);
    if (!io->Going()) {
        return AVERROR_EXIT;
    }
    int written = 0;
    // pwrite may take only part of the block, so the rest is sent again; position_ moves once the
    // whole block is down.
    while (written < size) {
        const ssize_t done = pwrite(io->fd_, buffer + written, static_cast<size_t>(size - written),
                                    io->position_ + written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return AVERROR(errno == ENOSPC ? ENOSPC : EIO);
        }
        written += static_cast<int>(done);
    }
    io->position_ += written;
    io->size_ = std::max(io->size_, io->position_);
    // With full 64 KiB blocks written in order from 0, this first holds after 512 of them. After a
    // seek back to fill in a header the difference is small or negative, and nothing is handed
    // over.
    if (io->position_ - io->writtenBack_ >= kWriteBackBytes) {
        // Starts the write-back of what is there, without waiting for it.
        sync_file_range(io->fd_, io->writtenBack_, io->position_ - io->writtenBack_,
                        SYNC_FILE_RANGE_WRITE);
        io->writtenBack_ = io->position_;
    }
    return written;
}

int64_t AvFileIo::Seek(void* opaque, int64_t offset, int whence) {
    auto* io = static_cast<AvFileIo*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
        // A question for the size, not a move: position_ stays as it is.
        case AVSEEK_SIZE:
            return io->size_;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += io->position_;
            break;
        case SEEK_END:
            offset += io->size_;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0) {
        return AVERROR(EINVAL);
    }
    // May lie past the end: a read there gets nothing from pread and reports the end of the file.
    io->position_ = offset;
    return offset;
}

int AvFileIo::Interrupted(void* opaque) {
    return static_cast<AvFileIo*>(opaque)->stopped_ ? 1 : 0;
}

}  // namespace orv::repair
