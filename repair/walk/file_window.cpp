#include "repair/walk/file_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace orv::repair {
namespace {

constexpr size_t kWindowBytes = size_t{4} << 20;

}  // namespace

const uint8_t* FileWindow::Span(uint64_t offset, size_t minimum, size_t* available) {
    *available = 0;
    if (offset + minimum > size_) {
        return nullptr;
    }
    const bool inside = offset >= start_ && offset + minimum <= start_ + filled_;
    if (!inside && !Fill(offset, minimum)) {
        return nullptr;
    }
    *available = static_cast<size_t>(start_ + filled_ - offset);
    return buffer_.data() + (offset - start_);
}

// Moves the window to start at offset with at least minimum bytes in it, keeping the bytes
// it already holds from there on, so that nothing is read twice.
bool FileWindow::Fill(uint64_t offset, size_t minimum) {
    const size_t capacity = std::max(kWindowBytes, minimum);
    if (buffer_.size() < capacity) {
        buffer_.resize(capacity);
    }
    size_t kept = 0;
    if (offset >= start_ && offset < start_ + filled_) {
        kept = static_cast<size_t>(start_ + filled_ - offset);
        std::memmove(buffer_.data(), buffer_.data() + (offset - start_), kept);
    }
    start_ = offset;
    filled_ = kept;
    const size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(buffer_.size(), size_ - offset));  // never past the end
    while (filled_ < wanted) {
        const ssize_t got = pread(fd_, buffer_.data() + filled_, wanted - filled_,
                                  static_cast<off_t>(start_ + filled_));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // a read error, or the file shrank
        }
        filled_ += static_cast<size_t>(got);
    }
    return filled_ >= minimum;
}

}  // namespace orv::repair
