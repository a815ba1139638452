// Streams into a multiplexer end together: when one stream ends (its source failed, or the
// stop's end of stream reached it first), what the others bring from that moment on (in
// running time) is left out, so that a file's sound is never longer than its picture, nor its
// picture than its sound, by more than the one buffer the multiplexer may hold already. The end
// is seen at the input of the queue in front of the multiplexer, where one is, so that it is
// known before the queue has let out what it holds. For the layer's own sources.
#pragma once

#include <gst/gst.h>

namespace orv::media {

// Watches every input of the multiplexer that exists now. Call before the graph runs, on the
// graph's thread; the watch lives as long as the inputs.
void EndStreamsTogether(GstElement* multiplexer);

}  // namespace orv::media
