// The preview frame conversion (640 x 480 BGRx bottom-up -> W x H BGR top-down) against
// OpenCV's nearest-neighbour resize of the same frame.
//   FrameResampler:      our conversion, which also drops the fourth byte and reverses rows.
//   CvResizeAlone:       cv::resize of the 4-channel frame only (less work than ours).
//   CvResizeSameOutput:  cv::resize + cvtColor BGRA->BGR + flip: the same picture as ours.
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
    IplImage* image = cvCreateImage(cvSize(W, H), IPL_DEPTH_8U, 3);
    orv::FrameResampler resampler;
    for (auto _ : state) {
        if (!resampler.Convert(frame.data(), frame.size(), kFrameWidth, kFrameHeight, image)) {
            state.SkipWithError("conversion refused");
            break;
        }
        benchmark::DoNotOptimize(image->imageData);
        benchmark::ClobberMemory();
    }
    cvReleaseImage(&image);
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
    cv::Mat bgr(size, CV_8UC3);
    cv::Mat picture(size, CV_8UC3);
    for (auto _ : state) {
        cv::resize(frame, resized, size, 0, 0, cv::INTER_NEAREST);
        cv::cvtColor(resized, bgr, cv::COLOR_BGRA2BGR);
        cv::flip(bgr, picture, 0);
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
