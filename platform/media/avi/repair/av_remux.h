// Reading and rewriting AVI files with FFmpeg's libraries (libavformat, libavcodec), the
// demultiplexer that players use: it reads a file without an index by walking its chunks, and
// finds its way past damaged ones. The files are reached through descriptors the caller opened
// (never by path). Any thread; one call at a time per descriptor.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace orv::media {

// What one stream of a file holds, as the demultiplexer reads it.
struct StreamTally {
    bool video = false;  // else sound
    int codecId = 0;
    uint32_t codecTag = 0;
    int64_t frames = 0;   // pictures (non-empty chunks) or sound packets
    int64_t samples = 0;  // decoded sound samples per channel; 0 for pictures
    int64_t bytes = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;  // of frame-based sound (MPEG, AAC, ...); 0 when not fixed
    double seconds = 0;       // pictures: frames at the stream's rate; sound: samples at its rate
};

struct AviTally {
    bool readable = false;            // opened as an AVI with at least one picture or sound stream
    bool onlyPictureAndSound = true;  // no stream of another kind (text, data)
    std::vector<StreamTally> streams;
};

// Told how far a long pass has come (bytes of the file read or written, of about total);
// returns false to stop the pass at once.
using KeepGoing = std::function<bool(uint64_t done, uint64_t total)>;

// Reads the whole file at fd and counts what it holds. A pass stopped by keepGoing gives an
// unreadable tally.
AviTally TallyAvi(int fd, const KeepGoing& keepGoing);

// Copies every picture and sound packet of the AVI at inFd into a new, finished AVI written to
// outFd (empty, open for reading and writing), in their order, with the codecs and tags they
// have, and an index (OpenDML past 1 GB). A picture shorter than the sound is held on its last
// frame to the sound's end, so both end together. Sound streams are described as the
// GStreamer multiplexer describes them when it finishes a file. *input receives what the
// input held as it was read. False when it could not be read or written, or was stopped.
bool RemuxAvi(int inFd, int outFd, const KeepGoing& keepGoing, AviTally* input);

}  // namespace orv::media
