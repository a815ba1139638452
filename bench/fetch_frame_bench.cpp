// The copy a preview fetch makes: the newest frame, top row first, into the camera's buffer
// bottom row first (row by row), against one plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/media/grabber/frame_copy.h"

namespace {

constexpr size_t kBytesPerPixel = 4;

// Members are initialised in the order they are declared, so stride must stay above the two
// vectors, whose sizes use it. For 640 x 480 the stride is 2560 and each buffer holds 1,228,800
// bytes.
struct Frames {
    Frames(size_t width, size_t height)
        : stride(width * kBytesPerPixel),
          rows(height),
          source(stride * height, 0x5A),
          target(stride * height, 0) {}
    size_t stride;
    size_t rows;
    std::vector<uint8_t> source;
    std::vector<uint8_t> target;
};

// Counts the source bytes once per iteration, the same way for both benchmarks, so their reported
// rates can be compared directly.
void ReportBytes(benchmark::State& state, const Frames& frames) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.source.size()));
}

void BM_FetchCopyBottomUp(benchmark::State& state) {
    Frames frames(size_t(state.range(0)), size_t(state.range(1)));
    for (auto _ : state) {
        orv::media::CopyRowsBottomUp(frames.source.data(), frames.stride, frames.target.data(),
                                     frames.stride, frames.stride, frames.rows);
        // Without these two calls the compiler could drop the copy, since nothing reads the
        // target.
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
    ReportBytes(state, frames);
}

void BM_PlainMemcpy(benchmark::State& state) {
    Frames frames(size_t(state.range(0)), size_t(state.range(1)));
    for (auto _ : state) {
        std::memcpy(frames.target.data(), frames.source.data(), frames.source.size());
        benchmark::DoNotOptimize(frames.target.data());
        benchmark::ClobberMemory();
    }
    ReportBytes(state, frames);
}

}  // namespace

// Both benchmarks need the same sizes, or the comparison loses its meaning.
BENCHMARK(BM_FetchCopyBottomUp)->Args({640, 480})->Args({2048, 1536});
BENCHMARK(BM_PlainMemcpy)->Args({640, 480})->Args({2048, 1536});
