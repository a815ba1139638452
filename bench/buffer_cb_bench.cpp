// One VideoGrabCBClass::BufferCB call on a recorded frame (upright BGR, rows padded to 4 bytes):
// with the date/time stamp drawn into the frame and without it; both also copy the frame into
// the display copy, bottom row first. Sizes: the two recording sizes, 320 x 240 and 640 x 480.
#include <vector>

#include <benchmark/benchmark.h>

#include "capture/video_grab_cb.h"
#include "display/stamp/overlay_text.h"

namespace {

void BufferCB(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    const bool stamped = state.range(1) != 0;
    CvFont font;
    orv::InitOverlayFont(&font, width, height);
    orv::VideoGrabCBClass callback(stamped, font, static_cast<float>(width),
                                   static_cast<float>(height));
    const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> frame(row * height);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 7);
    }
    for (auto _ : state) {
        callback.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BufferCB)
    ->ArgNames({"width", "stamped"})
    ->Args({320, 1})
    ->Args({320, 0})
    ->Args({640, 1})
    ->Args({640, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
