// The few header fields of a finished AVI that the repair writes itself.
#pragma once

#include "repair/ffmpeg/av_remux.h"

namespace orv::repair {

// Rewrites the sound streams' headers of the finished AVI at fd (open for writing) as the
// GStreamer multiplexer writes them when it finishes a file, from what the streams hold
// (tally, in the file's stream order): MPEG audio and AC-3 as constant bit rate (scale 1,
// rate = bytes per second, sample size 1, block align 1), AAC as one frame per chunk (scale =
// samples per frame, rate = sample rate, sample size 0). Other streams are left as they are.
// False when the headers cannot be read or written.
bool DescribeSoundAsTheMultiplexerDoes(int fd, const AviTally& tally);

}  // namespace orv::repair
