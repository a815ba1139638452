/*
 * Tests the date and time stamp from text to pixels. FormatTimeText writes the text into a
 * caller's buffer and reports whether it fitted, InitOverlayFont and OverlayTextMargin derive the
 * lettering and its place from the capture size, and DrawTimeText puts the text into an image. The
 * font has to be set up before drawing, since it is passed in. The drawing tests start from a
 * black image, so a pixel that is not black was drawn by the stamp.
 */
#include "display/stamp/overlay_text.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/calendar_time.h"

namespace {

using orv::test::MakeTime;

TEST(OverlayTextTest, FormatsTheTimeWithoutLeadingZeros) {
    struct Case {
        std::tm time;
        const char* text;
    };
    const Case cases[] = {
        {MakeTime(2024, 3, 7, 9, 5, 0), "2024-3-7 9:5:0"},
        {MakeTime(2025, 1, 1, 0, 0, 9), "2025-1-1 0:0:9"},
        {MakeTime(1999, 12, 31, 23, 59, 59), "1999-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        char text[260];
        ASSERT_TRUE(orv::FormatTimeText(c.time, text, sizeof(text)));
        EXPECT_STREQ(c.text, text);
    }
}

TEST(OverlayTextTest, ReportsATimeTextThatDoesNotFit) {
    const std::tm time = MakeTime(2024, 3, 7, 9, 5, 0);
    char text[8];
    // Filled with non-zero bytes, so the terminator that the comparison below relies on must come
    // from the call itself.
    std::memset(text, 'z', sizeof(text));
    EXPECT_FALSE(orv::FormatTimeText(time, text, sizeof(text)));
    // Eight bytes hold seven characters and the terminator, so the text is cut but still ends
    // properly.
    EXPECT_STREQ("2024-3-", text);
    EXPECT_FALSE(orv::FormatTimeText(time, text, 0));
    EXPECT_FALSE(orv::FormatTimeText(time, nullptr, 260));
    // The size of the literal includes its terminator: 14 characters and 1 make 15 bytes, the
    // smallest buffer that succeeds.
    char exact[sizeof("2024-3-7 9:5:0")];
    EXPECT_TRUE(orv::FormatTimeText(time, exact, sizeof(exact)));
}

struct SizeCase {
    int width;
    int height;
    float scale;
    int thickness;
    int margin;
};

// The sizes are all 4:3, so the scale matches width / 800 and height / 600 alike. Thickness and
// margin drop the fraction: 2048 / 320 = 6.4 gives 6, and 1536 / 20 = 76.8 gives 76.
const SizeCase kSizes[] = {
    {320, 240, 0.4f, 1, 12},  {640, 480, 0.8f, 2, 24},   {800, 600, 1.0f, 2, 30},
    {1280, 960, 1.6f, 4, 48}, {1600, 1200, 2.0f, 5, 60}, {2048, 1536, 2.56f, 6, 76},
};

TEST(OverlayTextTest, FontAndMarginFollowTheCaptureSize) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        CvFont font;
        orv::InitOverlayFont(&font, c.width, c.height);
        EXPECT_EQ(CV_FONT_HERSHEY_COMPLEX, font.font_face);
        EXPECT_FLOAT_EQ(c.scale, font.hscale);
        EXPECT_FLOAT_EQ(c.scale, font.vscale);
        EXPECT_EQ(0.0f, font.shear);
        EXPECT_EQ(c.thickness, font.thickness);
        EXPECT_EQ(CV_AA, font.line_type);
        EXPECT_EQ(c.margin, orv::OverlayTextMargin(c.height));
    }
}

struct ImageDeleter {
    // cvReleaseImage wants the address of a pointer and clears it; here that is the by-value
    // parameter, so the owner's pointer is not touched.
    void operator()(IplImage* image) const { cvReleaseImage(&image); }
};

TEST(OverlayTextTest, DrawsRedTextAboveAndRightOfTheMarginPoint) {
    std::unique_ptr<IplImage, ImageDeleter> image(cvCreateImage(cvSize(640, 480), IPL_DEPTH_8U, 3));
    cvZero(image.get());
    CvFont font;
    orv::InitOverlayFont(&font, 640, 480);
    orv::DrawTimeText(image.get(), font, "2024-3-7 9:5:0");

    // One value serves as the left edge and as the baseline: 24 for a height of 480. With
    // thickness 2 the slack is 3, so drawn pixels must have x of at least 21 and y of at most 27.
    const int p = orv::OverlayTextMargin(480);
    const int slack = font.thickness + 1;  // the stroke's half width and anti-aliasing
    int drawn = 0;
    for (int y = 0; y < image->height; ++y) {
        // Rows are stepped by widthStep, not by width * 3, because OpenCV may pad them.
        const unsigned char* row =
            reinterpret_cast<const unsigned char*>(image->imageData) + y * image->widthStep;
        for (int x = 0; x < image->width; ++x) {
            const unsigned char* pixel = row + 3 * x;
            if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) {
                continue;
            }
            ++drawn;
            EXPECT_GE(x, p - slack);
            EXPECT_LE(y, p + slack) << "text reaches below its baseline";
            // Channels lie in blue, green, red order. Anti-aliased edges are darker than the full
            // colour, so red is compared with the other two instead of with a fixed value.
            EXPECT_GT(pixel[2], pixel[0]) << "not red at " << x << "," << y;
            EXPECT_GT(pixel[2], pixel[1]) << "not red at " << x << "," << y;
        }
    }
    // Without this the loop would also pass on an image where nothing was drawn.
    EXPECT_GT(drawn, 100);
}

TEST(OverlayTextTest, IgnoresMissingImageOrText) {
    CvFont font;
    orv::InitOverlayFont(&font, 320, 240);
    orv::DrawTimeText(nullptr, font, "x");
    std::unique_ptr<IplImage, ImageDeleter> image(cvCreateImage(cvSize(320, 240), IPL_DEPTH_8U, 3));
    cvZero(image.get());
    orv::DrawTimeText(image.get(), font, nullptr);
    // Channel values are unsigned, so the sum is zero only if every pixel is still black.
    const CvScalar sum = cvSum(image.get());
    EXPECT_EQ(0.0, sum.val[0] + sum.val[1] + sum.val[2]);
}

}  // namespace
