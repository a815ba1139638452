// The sound placer: an element between a microphone and its compressor that puts the sound
// where it belongs on the recording's clock (sound_placement.h for how), so that a microphone
// whose clock runs fast or slow, that stalls or that delivers in batches still gives a stream
// that lasts as long as the picture and lies beside it. It takes raw interleaved sound and puts
// out the same format, as one continuous stream stamped by the recording's running time.
//
// Threads: the microphone's streaming thread hands each block in with the recording time of
// its arrival and pushes on what is due; a thread of the placer's own looks at the clock every
// 20 ms and pushes what became due meanwhile, silence too while the microphone gives nothing,
// so that the multiplexer never waits for a microphone that stalls. Both do so under the
// output pad's stream lock, which guards everything the placer holds.
#pragma once

#include <gst/gst.h>

namespace orv::media {

// A new sound placer (floating), with pads "sink" and "src".
GstElement* CreateSoundPlacer();

// Makes an audio device's element (or the audio sources inside a device's bin) stamp its sound
// by its own sample count instead of mending the stamps against the pipeline's clock, which
// drops or repeats sound where its clock and the pipeline's part: the placer places it.
void StampBySampleCount(GstElement* device);

}  // namespace orv::media
