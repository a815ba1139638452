#include "platform/media/avi/avi_layout.h"

#include <cstring>
#include <fstream>

namespace orv::media {
namespace {

constexpr uint64_t kChunkHeader = 8;  // four-character code and 32-bit little-endian size
constexpr uint64_t kListHeader = 12;  // a chunk header and the list's four-character type

struct ChunkHeader {
    char code[4];
    char type[4];  // a RIFF or LIST chunk's type; the first four data bytes of any other
    uint64_t size;
};

bool ReadChunkHeader(std::ifstream& file, uint64_t offset, ChunkHeader* header) {
    unsigned char bytes[kListHeader] = {};
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(bytes), kListHeader);
    if (file.gcount() < static_cast<std::streamsize>(kChunkHeader)) {
        return false;
    }
    std::memcpy(header->code, bytes, 4);
    std::memcpy(header->type, bytes + 8, 4);
    header->size = uint64_t{bytes[4]} | uint64_t{bytes[5]} << 8 | uint64_t{bytes[6]} << 16 |
                   uint64_t{bytes[7]} << 24;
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
AviStreamHeaders ReadStreamList(std::ifstream& file, uint64_t offset, uint64_t size) {
    AviStreamHeaders stream;
    ChunkHeader header{};
    const uint64_t end = offset + kChunkHeader + size;
    for (uint64_t at = offset + kListHeader; at + kChunkHeader <= end; at = ChunkEnd(at, header)) {
        if (!ReadChunkHeader(file, at, &header)) {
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
std::vector<AviStreamHeaders> ReadHeaderList(std::ifstream& file, uint64_t offset, uint64_t size) {
    std::vector<AviStreamHeaders> streams;
    ChunkHeader header{};
    const uint64_t end = offset + kChunkHeader + size;
    for (uint64_t at = offset + kListHeader; at + kListHeader <= end; at = ChunkEnd(at, header)) {
        if (!ReadChunkHeader(file, at, &header)) {
            break;
        }
        if (Is(header.code, "LIST") && Is(header.type, "strl")) {
            streams.push_back(ReadStreamList(file, at, header.size));
        }
    }
    return streams;
}

// The "LIST....movi" header among the first RIFF's chunks, walking no further than limit.
// Also fills the streams from the "hdrl" list on the way.
uint64_t FindMovi(std::ifstream& file, uint64_t limit, std::vector<AviStreamHeaders>* streams) {
    ChunkHeader header{};
    for (uint64_t offset = kListHeader; offset + kListHeader <= limit;
         offset = ChunkEnd(offset, header)) {
        if (!ReadChunkHeader(file, offset, &header)) {
            return 0;
        }
        if (Is(header.code, "LIST") && Is(header.type, "hdrl")) {
            *streams = ReadHeaderList(file, offset, header.size);
        }
        if (Is(header.code, "LIST") && Is(header.type, "movi")) {
            return offset;
        }
    }
    return 0;
}

}  // namespace

AviLayout InspectAvi(const std::string& path) {
    AviLayout layout;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    ChunkHeader header{};
    if (!file || !ReadChunkHeader(file, 0, &header) || !Is(header.code, "RIFF") ||
        !Is(header.type, "AVI ")) {
        return layout;
    }
    file.seekg(0, std::ios::end);
    layout.fileSize = static_cast<uint64_t>(file.tellg());
    layout.moviOffset = FindMovi(file, layout.fileSize, &layout.streams);
    // A finished file is one RIFF "AVI " chunk, followed by RIFF "AVIX" chunks past 1 GB, that
    // end exactly at the end of the file (one pad byte may follow).
    uint64_t offset = 0;
    while (offset + kChunkHeader <= layout.fileSize && ReadChunkHeader(file, offset, &header) &&
           Is(header.code, "RIFF")) {
        offset = ChunkEnd(offset, header);
    }
    const bool tiled = offset == layout.fileSize || offset == layout.fileSize + 1;
    layout.state = tiled ? AviState::kComplete : AviState::kUnfinished;
    return layout;
}

}  // namespace orv::media
