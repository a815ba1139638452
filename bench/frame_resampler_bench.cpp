// The preview frame conversion (640 x 480 BGRx bottom-up -> W x H RGBA bottom-up, the texture's
// layout) against OpenCV's nearest-neighbour resize of the same frame.
//   FrameResampler:      our conversion, which also reorders the channels and sets alpha.
//   CvResizeAlone:       cv::resize of the 4-channel frame only (less work than ours).
//   CvResizeSameOutput:  cv::resize + cvtColor BGRA->RGBA: the same picture as ours, but for
//                        the alpha (the frame's unused byte instead of 255).
// The last argument is OpenCV's thread count (0: OpenCV's default pool; ours is one thread).
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "display/frame_resampler.h"

namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

std::vector<unsigned char> MakeFrame() {
    std::vector<unsigned char> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    std::mt19937 random(42);
    for (unsigned char& byte : frame) {
        byte = static_cast<unsigned char>(random());
    }
    return frame;
}

void SetOpenCvThreads(const benchmark::State& state) {
    const int threads = static_cast<int>(state.range(2));
    cv::setNumThreads(threads == 0 ? -1 : threads);
}

void FrameResampler(benchmark::State& state) {
    const int W = static_cast<int>(state.range(0));
    const int H = static_cast<int>(state.range(1));
    const std::vector<unsigned char> frame = MakeFrame();
    std::vector<unsigned char> picture(static_cast<size_t>(W) * H * 4);
    orv::FrameResampler resampler;
    for (auto _ : state) {
        if (!resampler.Convert(frame.data(), frame.size(), kFrameWidth, kFrameHeight,
                               picture.data(), W, H, static_cast<size_t>(W) * 4)) {
            state.SkipWithError("conversion refused");
            break;
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
}

void CvResizeAlone(benchmark::State& state) {
    SetOpenCvThreads(state);
    const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<unsigned char> bytes = MakeFrame();
    const cv::Mat frame(kFrameHeight, kFrameWidth, CV_8UC4, bytes.data());
    cv::Mat resized(size, CV_8UC4);
    for (auto _ : state) {
        cv::resize(frame, resized, size, 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(resized.data);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(-1);
}

void CvResizeSameOutput(benchmark::State& state) {
    SetOpenCvThreads(state);
    const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<unsigned char> bytes = MakeFrame();
    const cv::Mat frame(kFrameHeight, kFrameWidth, CV_8UC4, bytes.data());
    cv::Mat resized(size, CV_8UC4);
    cv::Mat picture(size, CV_8UC4);
    for (auto _ : state) {
        cv::resize(frame, resized, size, 0, 0, cv::INTER_NEAREST);
        cv::cvtColor(resized, picture, cv::COLOR_BGRA2RGBA);
        benchmark::DoNotOptimize(picture.data);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(-1);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    for (int threads : {1, 0}) {
        bench->Args({320, 240, threads});
        bench->Args({640, 480, threads});
        bench->Args({1600, 1200, threads});
        bench->Args({2048, 1536, threads});
    }
    bench->ArgNames({"W", "H", "cvthreads"});
    bench->Unit(benchmark::kMicrosecond);
}

void OurSizes(benchmark::internal::Benchmark* bench) {
    for (const auto& size : {std::pair{320, 240}, {640, 480}, {1600, 1200}, {2048, 1536}}) {
        bench->Args({size.first, size.second});
    }
    bench->ArgNames({"W", "H"});
    bench->Unit(benchmark::kMicrosecond);
}

BENCHMARK(FrameResampler)->Apply(OurSizes);
BENCHMARK(CvResizeAlone)->Apply(Sizes);
BENCHMARK(CvResizeSameOutput)->Apply(Sizes);

}  // namespace
