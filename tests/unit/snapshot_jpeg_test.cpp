// Snapshots are written with libjpeg directly; the files must be byte for byte those OpenCV's
// image writer (cv::imwrite, default settings) writes for the same picture, and the saved
// picture itself, stamp included, must not change: a golden digest of a deterministic still
// guards both the pixels and the stamp's font, size and place.
#include "actions/snapshot/snapshot_jpeg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "actions/snapshot/snapshot_image.h"
#include "display/picture/display_image.h"
#include "display/stamp/overlay_text.h"

namespace orv {
namespace {

struct ImageDeleter {
    void operator()(IplImage* image) const { cvReleaseImage(&image); }
};
using Image = std::unique_ptr<IplImage, ImageDeleter>;

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Smooth gradients with noise on top, so that every coefficient and table matters.
Image TestPicture(int width, int height, unsigned seed) {
    Image image(cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 3));
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(image->imageData) + y * image->widthStep;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / width + random() % 24);
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height + random() % 24);
            row[3 * x + 2] = static_cast<uint8_t>((x + y) % 256);
        }
    }
    return image;
}

class SnapshotJpegTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("orv-snapshot-jpeg-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  private:
    std::filesystem::path folder_;
};

TEST_F(SnapshotJpegTest, FilesAreThoseOfOpenCvsImageWriter) {
    const cv::Size sizes[] = {{320, 240}, {641, 479}, {17, 3}, {2048, 1536}, {3264, 2448}};
    unsigned seed = 1;
    for (const cv::Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        Image picture = TestPicture(size.width, size.height, seed++);
        ASSERT_TRUE(WriteJpeg(picture.get(), Path("ours.jpg").c_str()));
        ASSERT_TRUE(cv::imwrite(Path("opencv.jpg"), cv::cvarrToMat(picture.get())));
        const std::vector<char> ours = FileBytes(Path("ours.jpg"));
        ASSERT_GT(ours.size(), 100u);
        EXPECT_TRUE(ours == FileBytes(Path("opencv.jpg"))) << "the files differ";
    }
}

TEST_F(SnapshotJpegTest, UnfitPictureOrPathIsAFailure) {
    Image picture = TestPicture(32, 32, 1);
    EXPECT_FALSE(WriteJpeg(picture.get(), Path("missing/folder/x.jpg").c_str()));
    EXPECT_FALSE(WriteJpeg(nullptr, Path("x.jpg").c_str()));
    Image gray(cvCreateImage(cvSize(32, 32), IPL_DEPTH_8U, 1));
    EXPECT_FALSE(WriteJpeg(gray.get(), Path("x.jpg").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("x.jpg")));
}

// FNV-1a over the bytes of every row.
uint64_t Digest(const IplImage& image) {
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(image.imageData) + y * image.widthStep;
        for (int i = 0; i < image.width * 3; ++i) {
            hash = (hash ^ row[i]) * 1099511628211ull;
        }
    }
    return hash;
}

// A 640 x 480 grabber frame (red, green, blue, alpha, top row first) that names each pixel's
// place, made into the display image at a capture size, stamped, and saved at an enlargement.
uint64_t StillDigest(int W, int H, int enlargement, const char* text) {
    std::vector<uint8_t> frame(640 * 480 * 4);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint8_t* pixel = &frame[(y * 640 + x) * 4];
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = static_cast<uint8_t>((x >> 8) | (y >> 8) << 2 | (x * y) << 4);
            pixel[3] = 255;
        }
    }
    Image display(cvCreateImage(cvSize(W, H), IPL_DEPTH_8U, 3));
    CvFont font;
    InitOverlayFont(&font, W, H);
    const FramePixels pixels{frame.data(), frame.size(), 640, 480, 640 * 4};
    EXPECT_TRUE(MakeDisplayImage(pixels, text != nullptr ? &font : nullptr, text, display.get()));
    Image still(CreateSnapshotImage(display.get(), enlargement));
    EXPECT_NE(still, nullptr);
    return still != nullptr ? Digest(*still) : 0;
}

TEST(SnapshotStillTest, AStillAndItsStampAreAsTheyWere) {
    struct Case {
        int width;
        int height;
        int enlargement;
        const char* text;
        uint64_t digest;
    };
    // Digests of the stills the program saved before their pictures were made on demand.
    const Case cases[] = {
        {320, 240, 0, nullptr, 13264180594816112643ull},
        {320, 240, 0, "2011-3-7 9:5:2", 4183279425010923982ull},
        {640, 480, 0, "2026-12-31 23:59:59", 16280927587971724234ull},
        {1600, 1200, 0, "2026-12-31 23:59:59", 2692487251156446317ull},
        {2048, 1536, 4, "2026-12-31 23:59:59", 1604642829164708190ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StillDigest(c.width, c.height, c.enlargement, c.text), c.digest)
            << c.width << "x" << c.height << " entry " << c.enlargement << " stamp "
            << (c.text != nullptr ? c.text : "none");
    }
}

}  // namespace
}  // namespace orv
