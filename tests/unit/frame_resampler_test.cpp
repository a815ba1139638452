#include "display/picture/frame_resampler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/camera_frames.h"

namespace {

using orv::test::RandomFrame;
using orv::test::Size;
using orv::test::SourcePixel;

// The conversion written out literally: column outer, row inner, floating point per pixel;
// rows keep their order, pixels stay as they are.
std::vector<unsigned char> ReferenceConversion(const std::vector<unsigned char>& frame, Size in,
                                               Size out) {
    std::vector<unsigned char> picture(static_cast<size_t>(out.width) * out.height * 4);
    for (int x = 0; x < out.width; ++x) {
        for (int y = 0; y < out.height; ++y) {
            const unsigned char* source = SourcePixel(frame, in, out, x, y);
            unsigned char* target = &picture[(static_cast<size_t>(y) * out.width + x) * 4];
            std::memcpy(target, source, 4);
        }
    }
    return picture;
}

// An output buffer of H rows of step bytes and a few guard bytes after them, filled with a
// byte that the conversion must leave wherever it does not write a pixel.
struct Output {
    static constexpr size_t kGuardBytes = 8;
    Output(Size size, size_t padding) : size(size), step(size_t(size.width) * 4 + padding) {
        bytes.assign(step * size.height + kGuardBytes, 0xEE);
    }
    bool ConvertFrom(orv::FrameResampler& resampler, const std::vector<unsigned char>& frame,
                     Size in) {
        return resampler.Convert(frame.data(), frame.size(), in.width, in.height,
                                 static_cast<size_t>(in.width) * 4, bytes.data(), size.width,
                                 size.height, step);
    }
    Size size;
    size_t step;
    std::vector<unsigned char> bytes;
};

void ExpectOutputEquals(const Output& output, const std::vector<unsigned char>& dense) {
    const size_t rowBytes = static_cast<size_t>(output.size.width) * 4;
    for (int row = 0; row < output.size.height; ++row) {
        const unsigned char* actual = &output.bytes[row * output.step];
        ASSERT_EQ(0, std::memcmp(actual, &dense[row * rowBytes], rowBytes)) << "row " << row;
        for (size_t i = rowBytes; i < output.step; ++i) {
            ASSERT_EQ(0xEE, actual[i]) << "row " << row << " written past its pixels";
        }
    }
    for (size_t i = output.bytes.size() - Output::kGuardBytes; i < output.bytes.size(); ++i) {
        ASSERT_EQ(0xEE, output.bytes[i]) << "written past the picture";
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
    {{7, 5}, {322, 242}},        // odd sizes
    {{7, 5}, {5, 3}},            // rows shorter than one group of four pixels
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
            Output output(c.output, pass * 12);  // rows with and without room after them
            ASSERT_TRUE(output.ConvertFrom(resampler, frame, c.frame));
            ExpectOutputEquals(output, ReferenceConversion(frame, c.frame, c.output));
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

// The source position an output pixel names (the pixel is passed as it is).
Size SourceOf(const Output& output, int x, int rowInMemory) {
    const unsigned char* pixel = &output.bytes[rowInMemory * output.step + x * 4];
    return {pixel[0] | ((pixel[2] & 0x0F) << 8), pixel[1] | ((pixel[2] >> 4) << 8)};
}

TEST(FrameResamplerTest, TakesTheNamedSourcePixels) {
    struct Probe {
        Size frame;
        Size output;
        int x;
        int y;  // picture row, counted in memory order as in the source and the output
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
        Output output(p.output, 0);
        ASSERT_TRUE(output.ConvertFrom(resampler, frame, p.frame));
        const Size source = SourceOf(output, p.x, p.y);
        EXPECT_EQ(p.expectedSource.width, source.width) << "column " << p.x;
        EXPECT_EQ(p.expectedSource.height, source.height) << "row " << p.y;
    }
}

TEST(FrameResamplerTest, RefusesWithoutWritingWhenInputOrOutputIsUnfit) {
    const Size frameSize{640, 480};
    const std::vector<unsigned char> frame = RandomFrame(frameSize, 1);
    orv::FrameResampler resampler;
    const size_t step = 320 * 4;
    std::vector<unsigned char> output(step * 240, 0xEE);
    unsigned char* out = output.data();
    const size_t bytes = frame.size();

    EXPECT_FALSE(
        resampler.Convert(frame.data(), bytes - 1, 640, 480, 640 * 4, out, 320, 240, step));
    EXPECT_FALSE(resampler.Convert(frame.data(), 0, 640, 480, 640 * 4, out, 320, 240, step));
    EXPECT_FALSE(resampler.Convert(frame.data(), bytes, 641, 480, 640 * 4, out, 320, 240, step));
    EXPECT_FALSE(resampler.Convert(nullptr, bytes, 640, 480, 640 * 4, out, 320, 240, step));
    EXPECT_FALSE(resampler.Convert(frame.data(), bytes, 0, 480, 640 * 4, out, 320, 240, step));
    EXPECT_FALSE(resampler.Convert(frame.data(), bytes, 640, -1, 640 * 4, out, 320, 240, step));
    EXPECT_FALSE(
        resampler.Convert(frame.data(), bytes, 640, 480, 640 * 4, nullptr, 320, 240, step));
    EXPECT_FALSE(resampler.Convert(frame.data(), bytes, 640, 480, 640 * 4, out, 0, 240, step));
    EXPECT_FALSE(resampler.Convert(frame.data(), bytes, 640, 480, 640 * 4, out, 320, 0, step));
    EXPECT_FALSE(
        resampler.Convert(frame.data(), bytes, 640, 480, 640 * 4, out, 320, 240, step - 1));
    EXPECT_FALSE(resampler.Convert(frame.data(), bytes, 640, 480, 639 * 4, out, 320, 240, step));
    EXPECT_FALSE(resampler.Convert(frame.data(), bytes, 640, 480, 641 * 4, out, 320, 240, step));
    EXPECT_FALSE(resampler.Convert(frame.data(), bytes, 0x40000000, 0x40000000, 0x40000000 * 4ul,
                                   out, 320, 240, step));
    EXPECT_TRUE(
        std::all_of(output.begin(), output.end(), [](unsigned char b) { return b == 0xEE; }));
}

}  // namespace
