#include "display/frame_resampler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Size {
    int width;
    int height;
};

// A bottom-up BGRx frame of random bytes, the unused byte included.
std::vector<unsigned char> RandomFrame(Size frame, unsigned seed) {
    std::vector<unsigned char> bytes(static_cast<size_t>(frame.width) * frame.height * 4);
    std::mt19937 random(seed);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

// The conversion written out literally: column outer, row inner, floating point per pixel.
std::vector<unsigned char> ReferenceConversion(const std::vector<unsigned char>& frame, Size in,
                                               Size out) {
    std::vector<unsigned char> picture(static_cast<size_t>(out.width) * out.height * 3);
    for (int x = 0; x < out.width; ++x) {
        for (int y = 0; y < out.height; ++y) {
            int sx = x;
            int sy = y;
            if (in.width != out.width || in.height != out.height) {
                sx = static_cast<int>((static_cast<double>(x) / out.width) * in.width);
                sy = static_cast<int>((static_cast<double>(y) / out.height) * in.height);
            }
            const unsigned char* source = &frame[(static_cast<size_t>(sy) * in.width + sx) * 4];
            unsigned char* target =
                &picture[(static_cast<size_t>(out.height - 1 - y) * out.width + x) * 3];
            std::memcpy(target, source, 3);
        }
    }
    return picture;
}

struct ImageDeleter {
    void operator()(IplImage* image) const { cvReleaseImage(&image); }
};
using Image = std::unique_ptr<IplImage, ImageDeleter>;

Image MakeImage(Size size) {
    Image image(cvCreateImage(cvSize(size.width, size.height), IPL_DEPTH_8U, 3));
    std::memset(image->imageData, 0xEE, static_cast<size_t>(image->imageSize));
    return image;
}

void ExpectImageEquals(const IplImage& image, const std::vector<unsigned char>& dense) {
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    for (int row = 0; row < image.height; ++row) {
        const unsigned char* actual =
            reinterpret_cast<const unsigned char*>(image.imageData) + row * image.widthStep;
        ASSERT_EQ(0, std::memcmp(actual, &dense[row * rowBytes], rowBytes)) << "row " << row;
    }
}

struct ConversionCase {
    Size frame;
    Size output;
};

const ConversionCase kConversionCases[] = {
    {{320, 240}, {320, 240}},    // equal sizes: rows reversed only
    {{640, 480}, {640, 480}},    //
    {{640, 480}, {320, 240}},    // every second column and row
    {{720, 480}, {320, 240}},    // ratio that lands just below whole numbers
    {{640, 480}, {2048, 1536}},  // enlargement
    {{160, 120}, {1600, 1200}},  //
    {{640, 480}, {800, 600}},    //
    {{352, 288}, {640, 480}},    // sizes that do not divide
    {{176, 144}, {1280, 960}},   //
    {{1280, 1024}, {320, 240}},  //
    {{320, 480}, {320, 240}},    // width equal, height not: the formula applies to both
    {{7, 5}, {322, 242}},        // odd sizes, padded output rows
    {{1, 1}, {4, 3}},            //
};

TEST(FrameResamplerTest, MatchesTheSamplingFormulaForEverySize) {
    orv::FrameResampler resampler;
    // Twice through, one object: the tables must follow every change of size.
    for (int pass = 0; pass < 2; ++pass) {
        for (const ConversionCase& c : kConversionCases) {
            SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height << " -> "
                                            << c.output.width << "x" << c.output.height);
            const std::vector<unsigned char> frame = RandomFrame(c.frame, c.frame.width + pass);
            Image image = MakeImage(c.output);
            ASSERT_TRUE(resampler.Convert(frame.data(), frame.size(), c.frame.width, c.frame.height,
                                          image.get()));
            ExpectImageEquals(*image, ReferenceConversion(frame, c.frame, c.output));
        }
    }
}

// Each source pixel names its own position: blue = column, green = row (low bytes),
// red = high bits of both.
std::vector<unsigned char> PositionFrame(Size frame) {
    std::vector<unsigned char> bytes(static_cast<size_t>(frame.width) * frame.height * 4);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            unsigned char* pixel = &bytes[(static_cast<size_t>(y) * frame.width + x) * 4];
            pixel[0] = static_cast<unsigned char>(x);
            pixel[1] = static_cast<unsigned char>(y);
            pixel[2] = static_cast<unsigned char>((x >> 8) | ((y >> 8) << 4));
            pixel[3] = 0xFF;
        }
    }
    return bytes;
}

Size SourceOf(const IplImage& image, int x, int rowInMemory) {
    const unsigned char* pixel = reinterpret_cast<const unsigned char*>(image.imageData) +
                                 rowInMemory * image.widthStep + x * 3;
    return {pixel[0] | ((pixel[2] & 0x0F) << 8), pixel[1] | ((pixel[2] >> 4) << 8)};
}

TEST(FrameResamplerTest, TakesTheNamedSourcePixels) {
    struct Probe {
        Size frame;
        Size output;
        int x;
        int y;  // picture row, counted from the bottom as in the source
        Size expectedSource;
    };
    const Probe probes[] = {
        {{720, 480}, {320, 240}, 28, 0, {62, 0}},  // 28 / 320 * 720 is just below 63
        {{640, 480}, {320, 240}, 100, 50, {200, 100}},
        {{640, 480}, {320, 240}, 319, 239, {638, 478}},
        {{320, 240}, {320, 240}, 319, 0, {319, 0}},
        {{640, 480}, {2048, 1536}, 2047, 1535, {639, 479}},
    };
    orv::FrameResampler resampler;
    for (const Probe& p : probes) {
        const std::vector<unsigned char> frame = PositionFrame(p.frame);
        Image image = MakeImage(p.output);
        ASSERT_TRUE(resampler.Convert(frame.data(), frame.size(), p.frame.width, p.frame.height,
                                      image.get()));
        // Output pixel (x, H - 1 - y): the picture is stored top row first.
        const Size source = SourceOf(*image, p.x, p.output.height - 1 - p.y);
        EXPECT_EQ(p.expectedSource.width, source.width) << "column " << p.x;
        EXPECT_EQ(p.expectedSource.height, source.height) << "row " << p.y;
    }
}

TEST(FrameResamplerTest, RefusesWithoutWritingWhenInputOrOutputIsUnfit) {
    const Size frameSize{640, 480};
    const std::vector<unsigned char> frame = RandomFrame(frameSize, 1);
    orv::FrameResampler resampler;
    Image image = MakeImage({320, 240});
    const std::vector<unsigned char> before(image->imageData, image->imageData + image->imageSize);
    Image fourChannels(cvCreateImage(cvSize(320, 240), IPL_DEPTH_8U, 4));

    EXPECT_FALSE(resampler.Convert(frame.data(), frame.size() - 1, 640, 480, image.get()));
    EXPECT_FALSE(resampler.Convert(frame.data(), 0, 640, 480, image.get()));
    EXPECT_FALSE(resampler.Convert(frame.data(), frame.size(), 641, 480, image.get()));
    EXPECT_FALSE(resampler.Convert(nullptr, frame.size(), 640, 480, image.get()));
    EXPECT_FALSE(resampler.Convert(frame.data(), frame.size(), 0, 480, image.get()));
    EXPECT_FALSE(resampler.Convert(frame.data(), frame.size(), 640, -1, image.get()));
    EXPECT_FALSE(resampler.Convert(frame.data(), frame.size(), 640, 480, nullptr));
    EXPECT_FALSE(resampler.Convert(frame.data(), frame.size(), 640, 480, fourChannels.get()));
    EXPECT_FALSE(
        resampler.Convert(frame.data(), frame.size(), 0x40000000, 0x40000000, image.get()));
    EXPECT_TRUE(std::equal(before.begin(), before.end(),
                           reinterpret_cast<const unsigned char*>(image->imageData)));

    unsigned char raw[16 * 3 * 4];
    EXPECT_FALSE(resampler.Convert(frame.data(), frame.size(), 640, 480, raw, 16, 4, 16 * 3 - 1));
}

TEST(FrameResamplerTest, RawOutputStaysInsideItsRows) {
    const Size frameSize{640, 480};
    const std::vector<unsigned char> frame = RandomFrame(frameSize, 2);
    const Size out{320, 240};
    const size_t pictureBytes = static_cast<size_t>(out.width) * out.height * 3;
    std::vector<unsigned char> buffer(pictureBytes + 8, 0xA5);
    orv::FrameResampler resampler;
    ASSERT_TRUE(resampler.Convert(frame.data(), frame.size(), frameSize.width, frameSize.height,
                                  buffer.data(), out.width, out.height,
                                  static_cast<size_t>(out.width) * 3));
    const std::vector<unsigned char> expected = ReferenceConversion(frame, frameSize, out);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    for (size_t i = pictureBytes; i < buffer.size(); ++i) {
        EXPECT_EQ(0xA5, buffer[i]) << "byte " << i << " past the picture";
    }
}

}  // namespace
