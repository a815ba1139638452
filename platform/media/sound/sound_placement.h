// Where a microphone's sound goes on the recording's clock. Plain C++: the arithmetic of the
// sound placer (sound_placer.h), apart from its element.
//
// A microphone counts its samples by its own clock, which may run fast or slow against the
// recording's, stand still while the device is idle, and hand samples over in batches. What the
// recording knows is when each block of samples arrived by its own clock. A block can never
// arrive before it was captured, and blocks that come in a batch arrive late, the first of a
// batch latest; so the least lateness seen over a stretch of arrivals longer than a batch
// (kLookAhead) tells where the samples belong. Each block is held until that stretch after it
// has passed. The output is continuous: silence where the device gave nothing (a gap, an idle
// device, or a slow clock falling behind), samples left out where it gave more than the time
// holds (a fast clock), each correction made once the placement is more than kTolerance off.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace orv::media {

class SoundPlacement {
  public:
    // How long each block is held: longer than the batches of sound servers and Bluetooth
    // sources (tens to hundreds of milliseconds).
    static constexpr int64_t kLookAhead = 500'000'000;  // ns
    // How far the placement may drift before it is corrected.
    static constexpr int64_t kTolerance = 3'000'000;  // ns

    // What to put out next, in order.
    struct Step {
        enum class Kind { Silence, Block } kind;
        // Silence: samples of it. Block: the oldest held block goes, its first `count` samples
        // left out (all of it when count is the block's size or more).
        int64_t count;
    };

    // rate: samples per second; start: the recording time (ns) at which the output begins.
    explicit SoundPlacement(int rate, int64_t start = 0);

    // A block of `samples` samples arrived at `arrival` (recording time, ns). Blocks come in
    // the order the device delivered them.
    void Arrived(int64_t arrival, int64_t samples);

    // What to put out at recording time `now`: every block whose look-ahead has passed, and
    // silence up to where no block can still come for. With `ending`, every held block goes and
    // silence fills up to `now`: the sound then lasts until the moment it ended.
    std::vector<Step> Release(int64_t now, bool ending);

    // Silence up to recording time `time` (nothing when the output has got there): a first
    // moment of output that need not wait for the look-ahead.
    std::vector<Step> SilenceUpTo(int64_t time);

    // Samples put out so far, and the recording time (ns) where the output has got to.
    int64_t OutputSamples() const { return output_; }
    int64_t OutputTime() const { return TimeOf(output_); }
    // The recording time (ns) of the output's sample `samples`.
    int64_t TimeOf(int64_t samples) const { return start_ + SampleTime(samples); }
    int64_t HeldBlocks() const { return static_cast<int64_t>(held_.size()); }

  private:
    struct Block {
        int64_t arrival;
        int64_t first;  // the device's count of its first sample
        int64_t samples;
    };
    int64_t SampleTime(int64_t samples) const;  // ns that many samples last
    int64_t SamplesIn(int64_t ns) const;        // samples in that many ns
    // The least lateness of the blocks that arrived within kLookAhead of the oldest held one.
    int64_t LeastLateness() const;
    void ReleaseOldest(std::vector<Step>* steps);
    void FillSilenceTo(int64_t time, std::vector<Step>* steps);

    int rate_;
    int64_t start_;
    std::deque<Block> held_;
    int64_t delivered_ = 0;  // the device's sample count so far
    int64_t output_ = 0;     // samples put out (silence included)
    bool placed_ = false;    // offset_ holds a placement
    int64_t offset_ = 0;     // recording time of the device's sample 0, as placed
};

}  // namespace orv::media
