#include "platform/media/avi/repair/avi_layout.h"

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace orv::media {
namespace {

constexpr uint64_t kChunkHeader = 8;  // four-character code and 32-bit little-endian size
constexpr uint64_t kListHeader = 12;  // a chunk header and the list's four-character type

struct ChunkHeader {
    char code[4];
    char type[4];  // a RIFF or LIST chunk's type; the first four data bytes of any other
    uint64_t size;
};

uint32_t Little32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

bool ReadChunkHeader(int fd, uint64_t offset, ChunkHeader* header) {
    unsigned char bytes[kListHeader] = {};
    const ssize_t got = pread(fd, bytes, kListHeader, static_cast<off_t>(offset));
    if (got < static_cast<ssize_t>(kChunkHeader)) {
        return false;
    }
    std::memcpy(header->code, bytes, 4);
    std::memcpy(header->type, bytes + 8, 4);
    header->size = Little32(bytes + 4);
    return true;
}

bool Is(const char (&code)[4], const char* text) {
    return std::memcmp(code, text, 4) == 0;
}

// A chunk's end, its data padded to an even length.
uint64_t ChunkEnd(uint64_t offset, const ChunkHeader& header) {
    return offset + kChunkHeader + header.size + (header.size & 1);
}

// The stream headers of one "LIST....strl" list that starts at offset.
AviStreamHeaders ReadStreamList(int fd, uint64_t offset, uint64_t size) {
    AviStreamHeaders stream;
    ChunkHeader header{};
    const uint64_t end = offset + kChunkHeader + size;
    for (uint64_t at = offset + kListHeader; at + kChunkHeader <= end; at = ChunkEnd(at, header)) {
        if (!ReadChunkHeader(fd, at, &header)) {
            break;
        }
        if (Is(header.code, "strh")) {
            stream.strh = at + kChunkHeader;
            stream.type.assign(header.type, 4);  // the first four bytes of its data
        } else if (Is(header.code, "strf")) {
            stream.strf = at + kChunkHeader;
        }
    }
    return stream;
}

// The streams of the "LIST....hdrl" list that starts at offset.
std::vector<AviStreamHeaders> ReadHeaderList(int fd, uint64_t offset, uint64_t size) {
    std::vector<AviStreamHeaders> streams;
    ChunkHeader header{};
    const uint64_t end = offset + kChunkHeader + size;
    for (uint64_t at = offset + kListHeader; at + kListHeader <= end; at = ChunkEnd(at, header)) {
        if (!ReadChunkHeader(fd, at, &header)) {
            break;
        }
        if (Is(header.code, "LIST") && Is(header.type, "strl")) {
            streams.push_back(ReadStreamList(fd, at, header.size));
        }
    }
    return streams;
}

// The "LIST....movi" header among the first RIFF's chunks, walking no further than limit; its
// size in *moviSize. Also fills the streams from the "hdrl" list on the way.
uint64_t FindMovi(int fd, uint64_t limit, std::vector<AviStreamHeaders>* streams,
                  uint64_t* moviSize) {
    ChunkHeader header{};
    for (uint64_t offset = kListHeader; offset + kListHeader <= limit;
         offset = ChunkEnd(offset, header)) {
        if (!ReadChunkHeader(fd, offset, &header)) {
            return 0;
        }
        if (Is(header.code, "LIST") && Is(header.type, "hdrl")) {
            *streams = ReadHeaderList(fd, offset, header.size);
        }
        if (Is(header.code, "LIST") && Is(header.type, "movi")) {
            *moviSize = header.size;
            return offset;
        }
    }
    return 0;
}

}  // namespace

AviLayout InspectAvi(int fd) {
    AviLayout layout;
    struct stat info {};
    ChunkHeader header{};
    if (fstat(fd, &info) != 0 || !ReadChunkHeader(fd, 0, &header) || !Is(header.code, "RIFF") ||
        !Is(header.type, "AVI ")) {
        return layout;
    }
    layout.fileSize = static_cast<uint64_t>(info.st_size);
    const uint64_t firstRiffEnd = ChunkEnd(0, header);
    uint64_t moviSize = 0;
    layout.moviOffset = FindMovi(fd, layout.fileSize, &layout.streams, &moviSize);
    // A finished file is one RIFF "AVI " chunk that holds the whole movie list, followed by
    // RIFF "AVIX" chunks past 1 GB, all inside the file.
    uint64_t offset = 0;
    while (offset + kChunkHeader <= layout.fileSize && ReadChunkHeader(fd, offset, &header) &&
           Is(header.code, "RIFF") && ChunkEnd(offset, header) <= layout.fileSize + 1) {
        offset = ChunkEnd(offset, header);
    }
    const bool chained = offset + kChunkHeader > layout.fileSize;
    const bool moviInside = layout.moviOffset > 0 && moviSize > 4 &&
                            layout.moviOffset + kChunkHeader + moviSize <= firstRiffEnd;
    layout.state = chained && moviInside ? AviState::kComplete : AviState::kUnfinished;
    return layout;
}

}  // namespace orv::media
