// AVI files of the recording's shape (320 x 240 JPEG at 30 fps and 48 kHz stereo sound in
// avimux) written by plain gst-launch-1.0 pipelines, as fixtures for the repair of recordings.
#pragma once

#include <cstdint>
#include <string>

namespace orv::test {

// A live recording killed with SIGKILL once its file holds at least `bytes`: an AVI without
// index and sizes. The sound is raw, or compressed by the GStreamer audio encoder named.
// False when it did not get that far within a minute.
bool MakeKilledRecording(const std::string& path, uintmax_t bytes,
                         const std::string& audioEncoder = "");

// A finished two-second recording (ended by end of stream).
bool MakeFinishedRecording(const std::string& path);

}  // namespace orv::test
