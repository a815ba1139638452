// Checking AVI files with independent tools: ffprobe for what the file declares and holds,
// ffmpeg for a full decode and for the decoded pictures.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace orv::test {

struct AviStream {
    std::string codecType;  // "video" or "audio"
    std::string codecName;  // e.g. "mjpeg", "mp2"
    int width = 0;
    int height = 0;
    double duration = 0;  // seconds, as ffprobe reports the stream's; 0 when not given
    long packets = 0;     // packets counted by reading the whole file
};

struct AviFacts {
    bool readable = false;  // ffprobe read the file without an error
    std::string formatName;
    std::vector<AviStream> streams;
    int Count(const std::string& codecType) const;
    const AviStream* First(const std::string& codecType) const;
};

// What ffprobe finds in the file.
AviFacts ProbeAvi(const std::string& path);

// The sound of the file's first audio stream as ffprobe decodes it: the channels of its decoded
// frames (-1 when they differ; 0 when none decodes) and the samples per second the decoder
// found (0 when none).
struct DecodedSound {
    int channels = 0;
    int sampleRate = 0;
    int frames = 0;  // decoded audio frames
};
DecodedSound DecodeSound(const std::string& path);

// Decodes every stream of the file to nothing; the error output, "" for a clean decode (a
// non-zero exit also counts as an error).
std::string DecodeErrors(const std::string& path);

// The first and the last decoded picture of the video stream (BGR, top row first, expected to
// be width x height); empty pictures when the file has no decodable video.
struct FirstAndLast {
    cv::Mat first;
    cv::Mat last;
};
FirstAndLast DecodeFirstAndLastFrame(const std::string& path, int width, int height);

// How the packets of the file lie, in file order: each stream's span of media time (from the
// first packet's time to the last one's end) and the longest stretch of media time that one
// stream's packets cover without a packet of another stream between them.
struct AviLayout {
    bool readable = false;
    double videoSeconds = 0;
    double audioSeconds = 0;
    double longestRunSeconds = 0;
};
AviLayout ReadLayout(const std::string& path);

// Pixels of area where blue and green stand out from the red quadrant of the test picture:
// the stamp's (10, 10, 255) text and its anti-aliased edge, within what a lossy compressor
// leaves of them.
int StampPixels(const cv::Mat& picture, const cv::Rect& area);

}  // namespace orv::test
