// Rewriting an unfinished AVI as a finished one with FFmpeg's libraries (libavformat's AVI
// multiplexer, libavcodec's sound decoders to count samples): the streams are described as
// FFmpeg reads the file's header, and every picture and sound chunk comes from the repair's own
// walk of every RIFF part, so nothing past the first part is lost. The files are reached
// through descriptors the caller opened (never by path). Any thread; one call at a time per
// descriptor.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "repair/walk/avi_chunk_walk.h"

namespace orv::repair {

// What one stream of a file holds.
struct StreamTally {
    bool video = false;  // else sound
    int codecId = 0;
    uint32_t codecTag = 0;
    int64_t frames = 0;   // pictures or sound chunks with data
    int64_t samples = 0;  // decoded sound samples per channel; 0 for pictures
    int64_t bytes = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;  // of frame-based sound (MPEG, AAC, ...); 0 when not fixed
    double seconds = 0;       // pictures: chunks at the stream's rate; sound: samples at its rate
};

struct AviTally {
    bool readable = false;            // an AVI with at least one picture or sound stream
    bool onlyPictureAndSound = true;  // no stream of another kind (text, data)
    std::vector<StreamTally> streams;
};

// Told how far a long pass has come (bytes of the file read, of total); returns false to stop
// the pass at once.
using KeepGoing = std::function<bool(uint64_t done, uint64_t total)>;

// What the copy was made of: the streams as FFmpeg describes them, and the chunks the walk
// found in every part of the input (the count the copy is checked against).
struct RemuxResult {
    bool written = false;  // a finished AVI is at outFd
    AviTally input;
    WalkResult walked;
    std::vector<StreamKind> kinds;  // of the input's streams, in order
};

// Copies every picture and sound chunk of the AVI at inFd, read once front to back, into a
// new, finished AVI written to outFd (empty, open for reading and writing), in their order,
// with the codecs and tags they have, and an index (OpenDML past 1 GB). A picture shorter than
// the sound is held on its last frame to the sound's end, so both end together. Sound streams
// are described as the GStreamer multiplexer describes them when it finishes a file.
RemuxResult RemuxAvi(int inFd, int outFd, const KeepGoing& keepGoing);

}  // namespace orv::repair
