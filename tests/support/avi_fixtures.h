// AVI files for the repair of recordings: takes killed while they were written (by plain
// gst-launch-1.0 pipelines of the recording's shape, or by the program's own recording graph),
// and what independent tools decode from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

// A live recording killed with SIGKILL once its file holds at least `bytes`: an AVI without
// index and sizes. 320 x 240 JPEG at 30 fps; the sound is raw 48 kHz stereo, or compressed by
// the GStreamer audio encoder named. False when it did not get that far within a minute.
bool MakeKilledRecording(const std::string& path, uintmax_t bytes,
                         const std::string& audioEncoder = "");

// A killed recording (as MakeKilledRecording) followed by tailBytes of '0' characters: each of
// them could start a chunk header, so the repair looks at every one, which makes a long repair
// (some seconds) of a small file. False when the recording failed.
bool MakeTakeWithALongTail(const std::string& path, uintmax_t tailBytes);

// A large take without sound, quickly written (raw 640 x 480 pictures, not live) and killed
// once its file holds at least bytes; past 1 GB its writer goes on in OpenDML parts. False when
// it did not get that far within four minutes.
bool MakeLargeKilledTake(const std::string& path, uintmax_t bytes);

// A finished two-second recording (ended by end of stream).
bool MakeFinishedRecording(const std::string& path);

// A recording by the program's own graph (test devices of the environment, catalogue indices
// of the compressors, width x height) killed with SIGKILL after it has written for about
// seconds. False when it did not start writing within a minute.
bool RecordUntilKilled(const std::string& path, int videoCompressor, int audioCompressor, int width,
                       int height, double seconds);

// The same, killed once its file holds at least bytes. False when it did not get that far
// within limitSeconds.
bool RecordUntilKilledPast(const std::string& path, int videoCompressor, int audioCompressor,
                           int width, int height, uintmax_t bytes, double limitSeconds);

// What ffprobe decodes from a file: every picture and every sound sample, counted.
struct Decoded {
    bool readable = false;  // ffprobe read it without an error
    long videoFrames = 0;   // decoded pictures
    long audioSamples = 0;  // decoded sound samples (per channel)
    int sampleRate = 0;
    double pictureSeconds = 0;  // the picture's length as the video stream declares it
    double SoundSeconds() const { return sampleRate > 0 ? double(audioSamples) / sampleRate : 0; }
};
Decoded DecodeAll(const std::string& path);

// Where the file's sound first gets loud: the time (seconds from the start of its first audio
// stream, as ffmpeg decodes it to mono at 48 kHz) of the first sample whose magnitude reaches
// `level` (a fraction of full scale); -1 when none does or nothing decodes.
double FirstLoudSoundSeconds(const std::string& path, double level);

// The names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// The file's SHA-256 as sha256sum prints it; "" when it cannot be read.
std::string Sha256(const std::string& path);

}  // namespace orv::test
