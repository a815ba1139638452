// An "8.0 MP" snapshot: enlarge the 2048 x 1536 display image to 3264 x 2448 and write it as a
// JPEG (the program's writer, the same bytes as cv::imwrite at its default quality) into a
// temporary file, against cv::resize INTER_NEAREST plus cv::imwrite. The resize does not
// reverse the rows, so it does a little less work than the snapshot. SnapshotFromCameraFrame
// also makes the display image from a 640 x 480 camera frame first, as a snapshot does now that
// the display image is made only when one is saved. EnlargeOnly and CvResizeOnly time the
// pixel step alone, the latter with one OpenCV thread and with OpenCV's default pool
// (cvthreads 0); ours uses every core.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "actions/snapshot/snapshot_image.h"
#include "actions/snapshot/snapshot_jpeg.h"
#include "display/picture/display_image.h"

namespace {

constexpr int kDisplayWidth = 2048;
constexpr int kDisplayHeight = 1536;
constexpr int kEightMegapixelEntry = 4;
const cv::Size kEightMegapixelSize(3264, 2448);

// A picture with smooth areas and edges, so the JPEG encoder meets something like a photo.
IplImage* MakeDisplayImage() {
    IplImage* image = cvCreateImage(cvSize(kDisplayWidth, kDisplayHeight), IPL_DEPTH_8U, 3);
    for (int y = 0; y < kDisplayHeight; ++y) {
        unsigned char* row = reinterpret_cast<unsigned char*>(image->imageData) +
                             static_cast<size_t>(y) * image->widthStep;
        for (int x = 0; x < kDisplayWidth; ++x) {
            row[3 * x] = static_cast<unsigned char>(x / 8);
            row[3 * x + 1] = static_cast<unsigned char>(y / 6);
            row[3 * x + 2] =
                static_cast<unsigned char>(((x / 64 + y / 64) % 2) * 200 + (x ^ y) % 32);
        }
    }
    return image;
}

std::string TempJpegPath() {
    return (std::filesystem::temp_directory_path() / "orv_snapshot_bench.jpg").string();
}

void SnapshotEightMegapixel(benchmark::State& state) {
    IplImage* display = MakeDisplayImage();
    const std::string path = TempJpegPath();
    for (auto _ : state) {
        IplImage* picture = orv::CreateSnapshotImage(display, kEightMegapixelEntry);
        if (picture == nullptr) {
            state.SkipWithError("no picture");
            break;
        }
        orv::WriteJpeg(picture, path.c_str());
        cvReleaseImage(&picture);
    }
    std::filesystem::remove(path);
    cvReleaseImage(&display);
}

void SnapshotFromCameraFrame(benchmark::State& state) {
    std::vector<uint8_t> frame(640 * 480 * 4);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>((i / 4 % 640) / 3 + (i % 4) * 40 + (i / 2560) % 7);
    }
    const orv::FramePixels pixels{frame.data(), frame.size(), 640, 480, 640 * 4};
    IplImage* display = cvCreateImage(cvSize(kDisplayWidth, kDisplayHeight), IPL_DEPTH_8U, 3);
    const std::string path = TempJpegPath();
    for (auto _ : state) {
        IplImage* picture = nullptr;
        if (orv::MakeDisplayImage(pixels, nullptr, nullptr, display)) {
            picture = orv::CreateSnapshotImage(display, kEightMegapixelEntry);
        }
        if (picture == nullptr) {
            state.SkipWithError("no picture");
            break;
        }
        orv::WriteJpeg(picture, path.c_str());
        cvReleaseImage(&picture);
    }
    std::filesystem::remove(path);
    cvReleaseImage(&display);
}

void CvResizeEightMegapixel(benchmark::State& state) {
    IplImage* display = MakeDisplayImage();
    const cv::Mat source = cv::cvarrToMat(display);
    const std::string path = TempJpegPath();
    for (auto _ : state) {
        cv::Mat picture;
        cv::resize(source, picture, kEightMegapixelSize, 0, 0, cv::INTER_NEAREST);
        cv::imwrite(path, picture);
    }
    std::filesystem::remove(path);
    cvReleaseImage(&display);
}

void EnlargeOnly(benchmark::State& state) {
    IplImage* display = MakeDisplayImage();
    for (auto _ : state) {
        IplImage* picture = orv::CreateSnapshotImage(display, kEightMegapixelEntry);
        benchmark::DoNotOptimize(picture->imageData);
        cvReleaseImage(&picture);
    }
    cvReleaseImage(&display);
}

void CvResizeOnly(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    cv::setNumThreads(threads == 0 ? -1 : threads);
    IplImage* display = MakeDisplayImage();
    const cv::Mat source = cv::cvarrToMat(display);
    for (auto _ : state) {
        cv::Mat picture;
        cv::resize(source, picture, kEightMegapixelSize, 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(picture.data);
    }
    cvReleaseImage(&display);
    cv::setNumThreads(-1);
}

BENCHMARK(SnapshotEightMegapixel)->Unit(benchmark::kMillisecond);
BENCHMARK(SnapshotFromCameraFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(CvResizeEightMegapixel)->Unit(benchmark::kMillisecond);
BENCHMARK(EnlargeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(CvResizeOnly)->ArgName("cvthreads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
