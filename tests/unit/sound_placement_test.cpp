// Where the sound placer puts a microphone's blocks: a simulated device (its clock fast or
// slow, a stop in the middle, batches) delivers blocks of 10 ms at the times such a device
// would, and every block must land within a few milliseconds of when it was captured, with
// the output one gapless stream that ends when the take ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/media/sound/sound_placement.h"

namespace orv::media {
namespace {

constexpr int kRate = 48000;
constexpr int64_t kBlock = 480;  // samples, 10 ms
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kLatency = 2 * kMs;  // from capture to arrival

struct Device {
    const char* what;
    int clockPpm;
    int64_t stallAt;  // ns of real time; -1: never
    int64_t stallFor;
    int64_t burst;  // ns; 0: every block as it is full
    double within;  // ms: how close to its capture each block must lie (a block of a batch
                    // tells its time only to within a block)
};

// Real time at which the device's sample `n` is captured.
int64_t CaptureTime(const Device& device, int64_t n) {
    const double perNs = kRate * (1 + device.clockPpm / 1e6) / 1e9;
    auto time = static_cast<int64_t>(std::llround(n / perNs));
    if (device.stallAt >= 0 && time >= device.stallAt) {
        time += device.stallFor;
    }
    return time;
}

// A block arrives once its last sample is captured.
int64_t ArrivalTime(const Device& device, int64_t block) {
    const int64_t full =
        CaptureTime(device, (block + 1) * kBlock - 1) + 1'000'000'000 / kRate + kLatency;
    return device.burst > 0 ? (full + device.burst - 1) / device.burst * device.burst : full;
}

TEST(SoundPlacementTest, EveryBlockLandsWhereItWasCapturedInOneGaplessStream) {
    const Device devices[] = {
        {"steady", 0, -1, 0, 0, 5},
        {"clock 0.2 % fast", 2000, -1, 0, 0, 5},
        {"clock 0.2 % slow", -2000, -1, 0, 0, 5},
        {"a stop of 2 s", 0, 4000 * kMs, 2000 * kMs, 0, 5},
        {"200 ms at a time", 0, -1, 0, 200 * kMs, 12},
        {"fast, in batches", 2000, -1, 0, 100 * kMs, 12},
    };
    constexpr int64_t kTake = 60'000 * kMs;
    for (const Device& device : devices) {
        SCOPED_TRACE(device.what);
        SoundPlacement placement(kRate);
        int64_t next = 0;      // the next block to arrive
        int64_t released = 0;  // blocks put out so far
        int64_t position = 0;  // output samples so far
        double worst = 0;      // ms off, the worst block
        auto putOut = [&](const std::vector<SoundPlacement::Step>& steps) {
            for (const SoundPlacement::Step& step : steps) {
                if (step.kind == SoundPlacement::Step::Kind::Silence) {
                    position += step.count;
                    continue;
                }
                const int64_t skipped = std::min(step.count, kBlock);
                const double placed = double(position - skipped) / kRate * 1e3;
                const double captured = CaptureTime(device, released * kBlock) / 1e6;
                worst = std::max(worst, std::abs(placed - captured));
                position += kBlock - skipped;
                ++released;
            }
        };
        for (int64_t now = 0; now < kTake; now += 10 * kMs) {
            while (ArrivalTime(device, next) <= now) {
                placement.Arrived(ArrivalTime(device, next), kBlock);
                ++next;
            }
            putOut(placement.Release(now, false));
            ASSERT_EQ(placement.OutputSamples(), position);
        }
        putOut(placement.Release(kTake, true));
        EXPECT_EQ(released, next) << "every block went out";
        EXPECT_EQ(placement.OutputSamples(), position);
        EXPECT_EQ(placement.OutputTime(), kTake) << "the sound lasts until the take's end";
        EXPECT_LT(worst, device.within)
            << "ms between where a block was captured and where it lies";
    }
}

// A device that never delivers still gives a stream of silence that keeps up with the clock,
// a look-ahead behind it.
TEST(SoundPlacementTest, ADeviceThatGivesNothingGivesSilenceUpToTheLookAhead) {
    SoundPlacement placement(kRate);
    int64_t silence = 0;
    for (int64_t now = 0; now <= 5000 * kMs; now += 20 * kMs) {
        for (const SoundPlacement::Step& step : placement.Release(now, false)) {
            ASSERT_EQ(step.kind, SoundPlacement::Step::Kind::Silence);
            silence += step.count;
        }
    }
    EXPECT_EQ(silence, (5000 * kMs - SoundPlacement::kLookAhead) / kMs * kRate / 1000);
    placement.Release(5000 * kMs, true);
    EXPECT_EQ(placement.OutputTime(), 5000 * kMs);
}

}  // namespace
}  // namespace orv::media
