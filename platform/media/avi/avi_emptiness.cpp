#include "platform/media/avi/avi_emptiness.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "platform/media/avi/avi_layout.h"

namespace orv::media {
namespace {

constexpr uint64_t kListHeader = 12;    // "LIST", its 32-bit size and "movi"
constexpr uint32_t kEmptyListSize = 4;  // a finished list that holds its type alone

// The size field of the "LIST....movi" header at offset; 0 when it cannot be read.
uint32_t ListSize(const std::string& path, uint64_t offset) {
    std::ifstream file(path, std::ios::binary);
    unsigned char bytes[4] = {};
    file.seekg(static_cast<std::streamoff>(offset + 4));
    file.read(reinterpret_cast<char*>(bytes), 4);
    if (file.gcount() != 4) {
        return 0;
    }
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

}  // namespace

bool HoldsNothingRecorded(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    if (status.st_size == 0) {
        return true;
    }
    const AviLayout layout = InspectAvi(path);
    if (layout.state == AviState::kNotAvi) {
        return false;
    }
    if (layout.moviOffset == 0 || layout.fileSize <= layout.moviOffset + kListHeader) {
        return true;  // the file ends before its first chunk of data
    }
    return layout.state == AviState::kComplete &&
           ListSize(path, layout.moviOffset) == kEmptyListSize;
}

}  // namespace orv::media
