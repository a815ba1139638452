#include "platform/media/avi/repair/avi_emptiness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/media/avi/repair/avi_layout.h"

namespace orv::media {
namespace {

constexpr uint64_t kListHeader = 12;  // "LIST", its 32-bit size and "movi"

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
    // The file ends before its first chunk of data. (The multiplexer also writes a movie
    // list's size as that of its type alone until it finishes, so that size tells nothing; a
    // list it finished empty ends the file, as here.)
    return layout.moviOffset == 0 || layout.fileSize <= layout.moviOffset + kListHeader;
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
