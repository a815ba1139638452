// Mends for encoders that work here only with help, for the layer's own sources.
#pragma once

#include <gst/gst.h>

namespace orv::media {

// Fits a newly made encoder element with the mend it needs; does nothing for the others.
// avenc_mpeg4 stamps every output buffer with an invalid time (and starts its output segment at
// 1000 hours), so a multiplexer cannot interleave its frames: each output gets the time of the
// input frame it encodes, moved into the output segment. That encoder makes one output per
// input, in input order (it holds no frames back for B-frames by default).
void MendEncoder(GstElement* encoder);

}  // namespace orv::media
