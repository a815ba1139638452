// The display image that snapshots read is made from the grabber's frame (red, green, blue,
// alpha, top row first) only when a snapshot needs it. It must be exactly what the first design
// made from the bottom-up blue-green-red frame it had: resampling into a top-row-first image,
// stamping it whole and turning it bottom-up (cvFlip).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "display/picture/display_image.h"
#include "display/stamp/overlay_text.h"
#include "tests/unit/camera_frames.h"

namespace {

using orv::test::RandomFrame;
using orv::test::Size;
using orv::test::SourcePixel;

struct ImageDeleter {
    void operator()(IplImage* image) const { cvReleaseImage(&image); }
};
using Image = std::unique_ptr<IplImage, ImageDeleter>;

Image MakeImage(Size size, unsigned char fill) {
    Image image(cvCreateImage(cvSize(size.width, size.height), IPL_DEPTH_8U, 3));
    std::memset(image->imageData, fill, static_cast<size_t>(image->imageSize));
    return image;
}

const unsigned char* Pixel(const IplImage& image, int x, int row) {
    return reinterpret_cast<const unsigned char*>(image.imageData) + row * image.widthStep + x * 3;
}

// The first design, written out literally.
Image FirstDesign(const std::vector<unsigned char>& frame, Size in, Size out, const char* text) {
    Image image = MakeImage(out, 0);
    for (int x = 0; x < out.width; ++x) {
        for (int y = 0; y < out.height; ++y) {
            const unsigned char* source = SourcePixel(frame, in, out, x, y);
            std::memcpy(const_cast<unsigned char*>(Pixel(*image, x, out.height - 1 - y)), source,
                        3);
        }
    }
    if (text != nullptr) {
        CvFont font;
        orv::InitOverlayFont(&font, out.width, out.height);
        orv::DrawTimeText(image.get(), font, text);
    }
    cvFlip(image.get(), nullptr, 0);
    return image;
}

// The grabber's frame of the same pixels: red, green, blue, alpha, top row first, each row
// followed by padding bytes.
std::vector<unsigned char> GrabberFrame(const std::vector<unsigned char>& bottomUpBgrx, Size in,
                                        size_t padding) {
    const size_t stride = static_cast<size_t>(in.width) * 4 + padding;
    std::vector<unsigned char> rgba(stride * in.height, 0x5A);
    for (int r = 0; r < in.height; ++r) {
        const unsigned char* source = &bottomUpBgrx[(in.height - 1 - r) * size_t(in.width) * 4];
        unsigned char* target = &rgba[r * stride];
        for (int x = 0; x < in.width; ++x) {
            target[4 * x + 0] = source[4 * x + 2];
            target[4 * x + 1] = source[4 * x + 1];
            target[4 * x + 2] = source[4 * x + 0];
            target[4 * x + 3] = source[4 * x + 3];
        }
    }
    return rgba;
}

// The path the program takes now: the display image made from the grabber's frame.
Image ProgramPath(const std::vector<unsigned char>& frame, Size in, Size out, const char* text,
                  size_t padding) {
    const std::vector<unsigned char> rgba = GrabberFrame(frame, in, padding);
    Image image = MakeImage(out, 0xEE);
    CvFont font;
    orv::InitOverlayFont(&font, out.width, out.height);
    const orv::FramePixels pixels{rgba.data(), rgba.size(), in.width, in.height,
                                  static_cast<size_t>(in.width) * 4 + padding};
    EXPECT_TRUE(orv::MakeDisplayImage(pixels, &font, text, image.get()));
    return image;
}

void ExpectSameImage(const IplImage& expected, const IplImage& actual) {
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    for (int row = 0; row < expected.height; ++row) {
        ASSERT_EQ(0, std::memcmp(Pixel(expected, 0, row), Pixel(actual, 0, row),
                                 static_cast<size_t>(expected.width) * 3))
            << "display image row " << row;
    }
}

TEST(DisplayImageTest, IsThatOfTheFirstDesign) {
    const Size frames[] = {{640, 480}, {352, 288}, {1280, 1024}, {1600, 1200}};
    const Size captureSizes[] = {{320, 240},  {640, 480},   {800, 600},
                                 {1280, 960}, {1600, 1200}, {2048, 1536}};
    // No stamp, the longest and the shortest stamps, and every glyph with the deepest descents.
    const char* const texts[] = {nullptr, "2026-12-31 23:59:59", "2026-1-1 0:0:0",
                                 "0123456789-: Agjpqy|_"};
    unsigned seed = 1;
    for (const Size& in : frames) {
        for (const Size& out : captureSizes) {
            for (const char* text : texts) {
                SCOPED_TRACE(testing::Message()
                             << in.width << "x" << in.height << " at " << out.width << "x"
                             << out.height << " stamp \"" << (text != nullptr ? text : "") << "\"");
                const std::vector<unsigned char> frame = RandomFrame(in, seed++);
                const Image expected = FirstDesign(frame, in, out, text);
                ExpectSameImage(*expected, *ProgramPath(frame, in, out, text, seed % 3 * 8));
            }
        }
    }
}

TEST(DisplayImageTest, UnfitFrameOrImageIsRefusedAndLeftAlone) {
    const std::vector<unsigned char> rgba(320 * 240 * 4, 0);
    const orv::FramePixels frame{rgba.data(), rgba.size(), 320, 240, 320 * 4};
    Image image = MakeImage({320, 240}, 0xEE);
    orv::FramePixels shortFrame = frame;
    shortFrame.size -= 1;
    orv::FramePixels narrowStride = frame;
    narrowStride.stride -= 4;
    orv::FramePixels noPixels = frame;
    noPixels.data = nullptr;
    for (const orv::FramePixels& unfit : {shortFrame, narrowStride, noPixels}) {
        EXPECT_FALSE(orv::MakeDisplayImage(unfit, nullptr, nullptr, image.get()));
    }
    EXPECT_EQ(static_cast<unsigned char>(image->imageData[0]), 0xEE);
    Image fourChannels(cvCreateImage(cvSize(320, 240), IPL_DEPTH_8U, 4));
    EXPECT_FALSE(orv::MakeDisplayImage(frame, nullptr, nullptr, fourChannels.get()));
    EXPECT_FALSE(orv::MakeDisplayImage(frame, nullptr, nullptr, nullptr));
    EXPECT_TRUE(orv::MakeDisplayImage(frame, nullptr, nullptr, image.get()));
    EXPECT_EQ(static_cast<unsigned char>(image->imageData[0]), 0);
}

}  // namespace
