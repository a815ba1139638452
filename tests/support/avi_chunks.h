// The tests' own walk of an AVI file's chunks, apart from the program's: it follows the file
// from its start through every RIFF part, counting picture and sound chunks, and stops at the
// first thing that is no chunk or a chunk cut short. It knows nothing of damage; it is for
// takes as a writer left them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct AviPartChunks {
    long pictures = 0;       // picture chunks with data
    long emptyPictures = 0;  // picture chunks without (a repeated picture)
    long soundChunks = 0;
    uint64_t soundBytes = 0;
};

struct AviChunks {
    bool readable = false;             // the file starts as an AVI
    std::vector<AviPartChunks> parts;  // the first RIFF part, then each "AVIX" part
    long Pictures() const;
    uint64_t SoundBytes() const;
};

AviChunks CountAviChunks(const std::string& path);

// Writes the data of every sound chunk of the file, in their order, to out: the sound as an
// elementary stream that a decoder reads without the AVI around it. False when nothing could
// be written.
bool ExtractSound(const std::string& path, const std::string& out);

// The sound samples (per channel) that ffprobe decodes from an elementary sound stream.
long DecodedSamplesOfSound(const std::string& path);

}  // namespace orv::test
