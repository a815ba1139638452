// A window onto a file that is read front to back: each byte is read from the file once as
// long as the caller moves forward. Internal to the chunk walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::repair {

class FileWindow {
  public:
    FileWindow(int fd, uint64_t fileSize) : fd_(fd), size_(fileSize) {}

    // The bytes [offset, offset + length), valid until the next call; null when they lie past
    // the file's end or cannot be read.
    const uint8_t* At(uint64_t offset, size_t length) {
        size_t available = 0;
        return Span(offset, length, &available);
    }

    // As At, and *available: how many bytes from offset on are readable at the pointer.
    const uint8_t* Span(uint64_t offset, size_t minimum, size_t* available);

  private:
    bool Fill(uint64_t offset, size_t minimum);

    int fd_;
    uint64_t size_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;  // the file offset of buffer_[0]
    size_t filled_ = 0;
};

}  // namespace orv::repair
