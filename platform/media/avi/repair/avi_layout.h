// How an AVI file's chunks lie, read from its chunk headers alone (no frame is decoded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::media {

enum class AviState {
    kComplete,    // its RIFF chunks hold the whole movie list, as a finished writer leaves them
    kUnfinished,  // an AVI whose sizes were never written: the writer ended before finishing it
    kNotAvi,      // no "RIFF....AVI " at its start, or the file cannot be read
};

// Where one stream's header data lie (the bytes after each chunk's own 8-byte header).
struct AviStreamHeaders {
    std::string type;  // the stream header's type: "vids", "auds", ...
    uint64_t strh = 0;
    uint64_t strf = 0;  // 0: no format chunk
};

struct AviLayout {
    AviState state = AviState::kNotAvi;
    uint64_t fileSize = 0;
    uint64_t moviOffset = 0;  // where the first RIFF's "LIST....movi" header starts; 0: none
    std::vector<AviStreamHeaders> streams;  // in stream order, from the "hdrl" list
};

// Reads the chunk headers of the open file at fd. A finished file followed by a few stray
// bytes (fewer than a chunk header) counts as complete. Any thread.
AviLayout InspectAvi(int fd);

}  // namespace orv::media
