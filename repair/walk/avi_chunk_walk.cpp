#include "repair/walk/avi_chunk_walk.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "repair/walk/file_window.h"

namespace orv::repair {
namespace {

constexpr uint64_t kChunkHeader = 8;            // four-character code and 32-bit little-endian size
constexpr uint64_t kListHeader = 12;            // a chunk header and the list's four-character type
constexpr uint32_t kLargestChunk = 512u << 20;  // larger than any picture of 8K raw video
// How far a look past damage goes between two words with the caller (progress, a stop).
constexpr uint64_t kTellEvery = 1 << 20;

enum class Role { kData, kSkip, kDescend, kNone };

struct Header {
    Role role = Role::kNone;
    unsigned stream = 0;
    uint32_t size = 0;
};

uint32_t Little32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool Is(const uint8_t* bytes, const char* text) {
    return std::memcmp(bytes, text, 4) == 0;
}

// What the chunk header at bytes says it is; `typed`: the four bytes after it are there too.
Header ReadHeader(const uint8_t* bytes, bool typed, const std::vector<StreamKind>& streams) {
    Header header;
    header.size = Little32(bytes + 4);
    if (IsDigit(bytes[0]) && IsDigit(bytes[1])) {
        header.stream = unsigned(bytes[0] - '0') * 10 + unsigned(bytes[1] - '0');
        if (header.stream >= streams.size()) {
            return header;
        }
        const StreamKind kind = streams[header.stream];
        const bool picture = bytes[2] == 'd' && (bytes[3] == 'c' || bytes[3] == 'b');
        const bool sound = bytes[2] == 'w' && bytes[3] == 'b';
        if ((picture && kind == StreamKind::kPicture) || (sound && kind == StreamKind::kSound)) {
            header.role = Role::kData;
        } else if ((bytes[2] == 'p' && bytes[3] == 'c') || kind == StreamKind::kOther) {
            header.role = Role::kSkip;  // palette changes, text
        }
        return header;
    }
    if ((bytes[0] == 'i' && bytes[1] == 'x' && IsDigit(bytes[2]) && IsDigit(bytes[3])) ||
        Is(bytes, "idx1") || Is(bytes, "JUNK")) {
        header.role = Role::kSkip;
    } else if (typed && Is(bytes, "LIST")) {
        const bool movie = Is(bytes + 8, "movi") || Is(bytes + 8, "rec ");
        header.role = movie ? Role::kDescend : Role::kSkip;
    } else if (typed && Is(bytes, "RIFF") && Is(bytes + 8, "AVIX")) {
        header.role = Role::kDescend;
    }
    return header;
}

// The first bytes a chunk header can start with, for a quick look past damage.
bool MayStartHeader(uint8_t c) {
    return IsDigit(c) || c == 'i' || c == 'J' || c == 'L' || c == 'R';
}

class Walk {
  public:
    Walk(int fd, uint64_t fileSize, const std::vector<StreamKind>& streams,
         const WalkProgress& keepGoing)
        : window_(fd, fileSize), size_(fileSize), streams_(streams), keepGoing_(keepGoing) {}

    WalkResult Run(uint64_t at, const ChunkSink& onChunk) {
        WalkResult result;
        result.streams.resize(streams_.size());
        result.lastChunkEnd = at;
        bool oddBefore = false;
        while (at + kChunkHeader <= size_) {
            if (!Going(at)) {
                result.stopped = true;
                break;
            }
            Header header;
            if (ReadAt(at, &header) && header.role == Role::kDescend) {
                at += kListHeader;
                continue;
            }
            if (header.role != Role::kNone && Fits(at, header)) {
                if (header.role == Role::kData && !Deliver(at, header, onChunk, &result)) {
                    result.stopped = true;
                    break;
                }
                oddBefore = (header.size & 1) != 0;
                at = ChunkEnd(at, header);
                result.lastChunkEnd = std::min(at, size_);
                continue;
            }
            // Damage, or the end: a writer that pads no odd chunk puts the next header a byte
            // earlier, so the look starts there.
            const uint64_t from = oddBefore ? at - 1 : at + 1;
            const uint64_t next = Resync(from, at);
            if (stopped_) {
                result.stopped = true;
                break;
            }
            if (next == kNowhere) {
                result.cutShort = header.role != Role::kNone;
                break;
            }
            result.skippedBytes += next > at ? next - at : 0;
            at = next;
            oddBefore = false;
        }
        return result;
    }

  private:
    static constexpr uint64_t kNowhere = ~uint64_t{0};

    bool Going(uint64_t at) {
        stopped_ = stopped_ || (keepGoing_ && !keepGoing_(at, size_));
        return !stopped_;
    }

    bool ReadAt(uint64_t at, Header* header) {
        const bool typed = at + kListHeader <= size_;
        const uint8_t* bytes = window_.At(at, typed ? kListHeader : kChunkHeader);
        if (bytes == nullptr) {
            return false;
        }
        *header = ReadHeader(bytes, typed, streams_);
        return true;
    }

    bool Fits(uint64_t at, const Header& header) const {
        return header.size <= kLargestChunk && at + kChunkHeader + header.size <= size_;
    }

    static uint64_t ChunkEnd(uint64_t at, const Header& header) {
        return at + kChunkHeader + header.size + (header.size & 1);
    }

    bool Deliver(uint64_t at, const Header& header, const ChunkSink& onChunk, WalkResult* result) {
        const uint8_t* data = window_.At(at + kChunkHeader, header.size);
        if (data == nullptr && header.size > 0) {
            return false;  // the file could not be read
        }
        ChunkTally& tally = result->streams[header.stream];
        if (header.size == 0) {
            ++tally.emptyChunks;
        } else {
            tally.Add(data, header.size);
        }
        AviChunk chunk;
        chunk.stream = header.stream;
        chunk.offset = at;
        chunk.size = header.size;
        chunk.data = data;
        return !onChunk || onChunk(chunk);
    }

    // A chunk found past damage counts only when what follows it reads as a chunk too (or it
    // ends the file, or zeros follow it: the unwritten tail a power cut leaves).
    bool Confirmed(uint64_t at, const Header& header) {
        if (header.role == Role::kDescend) {
            return true;
        }
        const uint64_t end = ChunkEnd(at, header);
        if (end + kChunkHeader > size_) {
            return true;
        }
        Header next;
        if (!ReadAt(end, &next)) {
            return false;
        }
        if (next.role != Role::kNone) {
            return true;
        }
        const uint8_t* bytes = window_.At(end, kChunkHeader);
        static const uint8_t zeros[kChunkHeader] = {};
        return bytes != nullptr && std::memcmp(bytes, zeros, kChunkHeader) == 0;
    }

    // The first place from `from` on (passing over `bad`) where a chunk starts; kNowhere when
    // none does before the file's end.
    uint64_t Resync(uint64_t from, uint64_t bad) {
        uint64_t told = from;
        for (uint64_t at = from; at + kChunkHeader <= size_;) {
            if (at - told >= kTellEvery) {
                told = at;
                if (!Going(at)) {
                    return kNowhere;
                }
            }
            size_t available = 0;
            const uint8_t* bytes = window_.Span(at, kChunkHeader, &available);
            if (bytes == nullptr) {
                return kNowhere;
            }
            // Pass quickly over bytes no header starts with (zeros, mostly).
            size_t skip = 0;
            while (skip + kChunkHeader <= available && !MayStartHeader(bytes[skip])) {
                uint64_t word = 0;
                std::memcpy(&word, bytes + skip, sizeof word);
                skip += word == 0 ? sizeof word : 1;  // a tail of zeros goes by eight at once
            }
            at += skip;
            if (skip + kChunkHeader > available) {
                continue;  // the window ends: read on
            }
            Header header;
            if (at != bad && ReadAt(at, &header) && header.role != Role::kNone &&
                Fits(at, header) && Confirmed(at, header)) {
                return at;
            }
            ++at;
        }
        return kNowhere;
    }

    FileWindow window_;
    uint64_t size_;
    const std::vector<StreamKind>& streams_;
    const WalkProgress& keepGoing_;
    bool stopped_ = false;
};

}  // namespace

void ChunkTally::Add(const uint8_t* data, uint32_t size) {
    ++chunks;
    bytes += size;
    // Four lanes of multiply and shift, independent of each other, so that the processor
    // works on them at once; folded together at the end of the chunk.
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
    uint64_t lanes[4] = {digest ^ size, digest + 1, digest + 2, digest + 3};
    uint32_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t word = 0;
            std::memcpy(&word, data + i + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * kMultiplier;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    uint64_t h = lanes[0];
    for (int lane = 1; lane < 4; ++lane) {
        h = (h ^ lanes[lane]) * kMultiplier;
        h ^= h >> 31;
    }
    for (; i < size; ++i) {
        h = (h ^ data[i]) * 0x100000001b3ULL;
    }
    digest = h;
}

WalkResult WalkAviChunks(int fd, uint64_t moviData, const std::vector<StreamKind>& streams,
                         const ChunkSink& onChunk, const WalkProgress& keepGoing) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return {};
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Walk walk(fd, static_cast<uint64_t>(info.st_size), streams, keepGoing);
    return walk.Run(moviData, onChunk);
}

}  // namespace orv::repair
