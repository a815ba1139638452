/*
 * Turns the arrival times of sample blocks into steps of silence and sound that fill the
 * recording's clock without a break. Arrived queues each block with the device's sample count;
 * Release takes due blocks off, oldest first, and maps that count through offset_ to a place in
 * the output. The class does no locking, so its callers must take turns.
 */
#include "platform/media/sound/sound_placement.h"

#include <algorithm>
#include <cstdlib>

namespace orv::media {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

SoundPlacement::SoundPlacement(int rate, int64_t start)
    : rate_(rate > 0 ? rate : 1), start_(start) {}

int64_t SoundPlacement::SampleTime(int64_t samples) const {
    // Whole seconds apart, so that hours of samples never overflow.
    return samples / rate_ * kNsPerSecond + samples % rate_ * kNsPerSecond / rate_;
}

int64_t SoundPlacement::SamplesIn(int64_t ns) const {
    return ns / kNsPerSecond * rate_ + ns % kNsPerSecond * rate_ / kNsPerSecond;
}

void SoundPlacement::Arrived(int64_t arrival, int64_t samples) {
    held_.push_back({arrival, delivered_, samples});
    delivered_ += samples;
}

int64_t SoundPlacement::LeastLateness() const {
    // Needs at least one held block.
    const int64_t horizon = held_.front().arrival + kLookAhead;
    int64_t least = INT64_MAX;
    for (const Block& block : held_) {
        if (block.arrival > horizon) {
            break;
        }
        // Lateness is taken at the block's end, when its last sample was captured: 480 samples
        // from 0 at 48000 Hz, arriving at 30 ms, are 20 ms late.
        least = std::min(least, block.arrival - SampleTime(block.first + block.samples));
    }
    return least;
}

void SoundPlacement::ReleaseOldest(std::vector<Step>* steps) {
    const int64_t offset = LeastLateness();
    if (!placed_ || std::llabs(offset - offset_) > kTolerance) {
        offset_ = offset;
        placed_ = true;
    }
    const Block block = held_.front();
    held_.pop_front();
    const int64_t place = offset_ + SampleTime(block.first) - start_;
    const int64_t target = place >= 0 ? SamplesIn(place) : -SamplesIn(-place);
    if (target > output_) {
        steps->push_back({Step::Kind::Silence, target - output_});
        output_ = target;
    }
    // With target 1000, output_ 1100 and a block of 480, the first 100 samples are left out and
    // output_ becomes 1480. A target before the start is negative and is cut the same way.
    const int64_t skipped = std::min(block.samples, output_ - target);
    steps->push_back({Step::Kind::Block, skipped});
    output_ += block.samples - skipped;
}

void SoundPlacement::FillSilenceTo(int64_t time, std::vector<Step>* steps) {
    const int64_t target = time > start_ ? SamplesIn(time - start_) : 0;
    if (target > output_) {
        steps->push_back({Step::Kind::Silence, target - output_});
        output_ = target;
    }
}

std::vector<SoundPlacement::Step> SoundPlacement::SilenceUpTo(int64_t time) {
    std::vector<Step> steps;
    FillSilenceTo(time, &steps);
    return steps;
}

std::vector<SoundPlacement::Step> SoundPlacement::Release(int64_t now, bool ending) {
    std::vector<Step> steps;
    while (!held_.empty() && (ending || held_.front().arrival + kLookAhead <= now)) {
        ReleaseOldest(&steps);
    }
    if (ending) {
        FillSilenceTo(now, &steps);
    } else if (held_.empty()) {
        // A block that comes later was captured after now - kLookAhead: that time is silent.
        FillSilenceTo(now - kLookAhead, &steps);
    }
    return steps;
}

}  // namespace orv::media
