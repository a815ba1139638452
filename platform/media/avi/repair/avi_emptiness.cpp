#include "platform/media/avi/repair/avi_emptiness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/media/avi/repair/avi_layout.h"

namespace orv::media {
namespace {

constexpr uint64_t kListHeader = 12;    // "LIST", its 32-bit size and "movi"
constexpr uint32_t kEmptyListSize = 4;  // a finished list that holds its type alone

// The size field of the "LIST....movi" header at offset; 0 when it cannot be read.
uint32_t ListSize(int fd, uint64_t offset) {
    unsigned char bytes[4] = {};
    if (pread(fd, bytes, sizeof bytes, static_cast<off_t>(offset + 4)) != 4) {
        return 0;
    }
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

bool HoldsNothing(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    if (status.st_size == 0) {
        return true;
    }
    const AviLayout layout = InspectAvi(fd);
    if (layout.state == AviState::kNotAvi) {
        return false;
    }
    if (layout.moviOffset == 0 || layout.fileSize <= layout.moviOffset + kListHeader) {
        return true;  // the file ends before its first chunk of data
    }
    return layout.state == AviState::kComplete && ListSize(fd, layout.moviOffset) == kEmptyListSize;
}

}  // namespace

bool HoldsNothingRecorded(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool nothing = HoldsNothing(fd);
    close(fd);
    return nothing;
}

}  // namespace orv::media
