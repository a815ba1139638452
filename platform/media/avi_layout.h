// How an AVI file's chunks lie, read from its chunk headers alone (no frame is decoded).
#pragma once

#include <cstdint>
#include <string>

namespace orv::media {

enum class AviState {
    kComplete,    // its RIFF chunks cover the file exactly, as a finished multiplexer leaves them
    kUnfinished,  // an AVI whose sizes were never written: the writer ended before finishing it
    kNotAvi,      // no "RIFF....AVI " at its start, or the file cannot be read
};

struct AviLayout {
    AviState state = AviState::kNotAvi;
    uint64_t fileSize = 0;
    uint64_t moviOffset = 0;  // where the first RIFF's "LIST....movi" header starts; 0: none
};

// Reads the chunk headers of the file at path (a file-system path). Any thread.
AviLayout InspectAvi(const std::string& path);

}  // namespace orv::media
