// The preview path turns the rows of a frame once: the texture picture keeps the camera
// frame's bottom-up order, the date/time stamp is drawn into a band of the top rows only, and
// the display image is made from the texture picture when a snapshot reads it. What the
// texture holds and what the display image holds must be exactly what the first design made:
// resampling into a top-row-first blue-green-red image, stamping it whole, turning it bottom-up
// (cvFlip) and uploading it as GL_BGR into the RGBA texture.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "display/frame_resampler.h"
#include "display/overlay_text.h"
#include "display/texture_picture.h"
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

struct Shown {
    Image display;                       // blue, green, red, bottom row first
    std::vector<unsigned char> texture;  // the texture's W x H corner: red, green, blue, alpha
};

// The first design, written out literally.
Shown FirstDesign(const std::vector<unsigned char>& frame, Size in, Size out, const char* text) {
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
    Shown shown{std::move(image), {}};
    for (int row = 0; row < out.height; ++row) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned char* p = Pixel(*shown.display, x, row);
            shown.texture.insert(shown.texture.end(), {p[2], p[1], p[0], 255});
        }
    }
    return shown;
}

// The path the program takes now.
Shown ProgramPath(orv::FrameResampler& resampler, orv::TexturePicture& picture,
                  const std::vector<unsigned char>& frame, Size in, Size out, const char* text) {
    EXPECT_TRUE(picture.Resize(out.width, out.height));
    EXPECT_TRUE(resampler.Convert(frame.data(), frame.size(), in.width, in.height, picture.Pixels(),
                                  picture.Width(), picture.Height(), picture.RowBytes()));
    if (text != nullptr) {
        CvFont font;
        orv::InitOverlayFont(&font, out.width, out.height);
        EXPECT_TRUE(picture.StampTime(font, text));
    }
    Shown shown{MakeImage(out, 0xEE), {}};
    shown.texture.assign(picture.Pixels(), picture.Pixels() + picture.RowBytes() * out.height);
    EXPECT_TRUE(picture.CopyToDisplayImage(shown.display.get()));
    return shown;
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

TEST(PreviewPictureTest, TextureAndDisplayImageAreThoseOfTheFirstDesign) {
    const Size frames[] = {{640, 480}, {352, 288}, {1280, 1024}};
    const Size captureSizes[] = {{320, 240},  {640, 480},   {800, 600},
                                 {1280, 960}, {1600, 1200}, {2048, 1536}};
    // No stamp, the longest and the shortest stamps, and every glyph with the deepest descents.
    const char* const texts[] = {nullptr, "2026-12-31 23:59:59", "2026-1-1 0:0:0",
                                 "0123456789-: Agjpqy|_"};
    orv::FrameResampler resampler;
    orv::TexturePicture picture;
    unsigned seed = 1;
    for (const Size& in : frames) {
        for (const Size& out : captureSizes) {
            for (const char* text : texts) {
                SCOPED_TRACE(testing::Message()
                             << in.width << "x" << in.height << " at " << out.width << "x"
                             << out.height << " stamp \"" << (text != nullptr ? text : "") << "\"");
                const std::vector<unsigned char> frame = RandomFrame(in, seed++);
                const Shown expected = FirstDesign(frame, in, out, text);
                const Shown actual = ProgramPath(resampler, picture, frame, in, out, text);
                ASSERT_EQ(expected.texture, actual.texture) << "texture";
                ExpectSameImage(*expected.display, *actual.display);
            }
        }
    }
}

TEST(PreviewPictureTest, DisplayImageOfAnotherSizeOrKindIsLeftAlone) {
    orv::TexturePicture picture;
    EXPECT_FALSE(picture.Resize(0, 240));
    Image image = MakeImage({320, 240}, 0xEE);
    EXPECT_FALSE(picture.CopyToDisplayImage(image.get())) << "no picture yet";
    ASSERT_TRUE(picture.Resize(320, 240));
    std::memset(picture.Pixels(), 0, picture.RowBytes() * 240);
    Image other = MakeImage({640, 480}, 0xEE);
    EXPECT_FALSE(picture.CopyToDisplayImage(other.get()));
    EXPECT_EQ(static_cast<unsigned char>(other->imageData[0]), 0xEE);
    Image fourChannels(cvCreateImage(cvSize(320, 240), IPL_DEPTH_8U, 4));
    EXPECT_FALSE(picture.CopyToDisplayImage(fourChannels.get()));
    EXPECT_FALSE(picture.CopyToDisplayImage(nullptr));
    EXPECT_TRUE(picture.CopyToDisplayImage(image.get()));
    EXPECT_EQ(static_cast<unsigned char>(image->imageData[0]), 0);
}

}  // namespace
