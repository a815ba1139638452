/*
 * Checks how a displayed image becomes a snapshot picture and how the picture's file path is
 * built. An entry number chooses the size: 0 keeps the display's own, 1 to 4 give larger ones, and
 * in each case the rows come out in reverse order. Random displays are compared with a plainly
 * written reference formula, and one display whose pixels encode their own position pins exact
 * source pixels. The path tests cover the unpadded time name and the limit of the fixed buffer,
 * including that nothing is written past it.
 */
#include "actions/snapshot/snapshot_image.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/calendar_time.h"

namespace {

struct ImageDeleter {
    // cvReleaseImage wants the address of a pointer, which it sets to null. The by-value parameter
    // supplies one, so the unique_ptr's own pointer is not touched.
    void operator()(IplImage* image) const { cvReleaseImage(&image); }
};
using Image = std::unique_ptr<IplImage, ImageDeleter>;

// The fixed seed makes the image the same in every run, so a failure can be repeated. Random bytes
// leave little chance that a wrongly chosen pixel matches the right one.
Image RandomDisplay(int width, int height, unsigned seed) {
    Image image(cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 3));
    std::mt19937 random(seed);
    for (int i = 0; i < image->imageSize; ++i) {
        image->imageData[i] = static_cast<char>(random());
    }
    return image;
}

// Rows are widthStep bytes apart, which may be more than 3 * width when rows are padded. The row
// is counted in memory order and neither index is checked.
const unsigned char* PixelAt(const IplImage& image, int x, int rowInMemory) {
    return reinterpret_cast<const unsigned char*>(image.imageData) + rowInMemory * image.widthStep +
           3 * x;
}

// The enlargement written out literally: floating point per pixel, column outer.
void ExpectEnlargedByFormula(const IplImage& display, const IplImage& picture) {
    const int dw = display.width;
    const int dh = display.height;
    for (int x = 0; x < picture.width; ++x) {
        // The division comes first, in floating point, and the product is truncated. For x = 3263
        // of 3264 and a display 2048 wide this gives 2047.37, so column 2047. Another order of
        // operations could round differently at a boundary.
        const int sx = static_cast<int>((static_cast<double>(x) / picture.width) * dw);
        for (int y = 0; y < picture.height; ++y) {
            const int sy = static_cast<int>((static_cast<double>(y) / picture.height) * dh);
            // Picture row 0 takes display row dh - 1. FAIL leaves this helper at the first wrong
            // pixel, which spares the log millions of messages.
            if (std::memcmp(PixelAt(picture, x, y), PixelAt(display, sx, dh - 1 - sy), 3) != 0) {
                FAIL() << "picture pixel " << x << "," << y << " is not display pixel " << sx << ","
                       << dh - 1 - sy;
            }
        }
    }
}

TEST(SnapshotImageTest, EntryZeroCopiesWithRowsReversed) {
    for (int width : {320, 640, 2048}) {
        const int height = width * 3 / 4;
        Image display = RandomDisplay(width, height, width);
        Image picture(orv::CreateSnapshotImage(display.get(), 0));
        ASSERT_NE(nullptr, picture);
        ASSERT_EQ(width, picture->width);
        ASSERT_EQ(height, picture->height);
        for (int y = 0; y < height; ++y) {
            // Compares 3 * width bytes, the pixels alone, so padding at a row's end would not
            // matter.
            ASSERT_EQ(0, std::memcmp(PixelAt(*picture, 0, y), PixelAt(*display, 0, height - 1 - y),
                                     3 * static_cast<size_t>(width)))
                << "row " << y;
        }
    }
}

TEST(SnapshotImageTest, LargeEntriesEnlargeByTheFormula) {
    struct Case {
        int entry;
        int width;
        int height;
    };
    // The sizes are written out here rather than asked of SnapshotPictureSize, so a change to its
    // table shows up as a failure.
    const Case cases[] = {{1, 2304, 1728}, {2, 2560, 1920}, {3, 2816, 2112}, {4, 3264, 2448}};
    Image display = RandomDisplay(2048, 1536, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Image picture(orv::CreateSnapshotImage(display.get(), c.entry));
        ASSERT_NE(nullptr, picture);
        EXPECT_EQ(c.width, picture->width);
        EXPECT_EQ(c.height, picture->height);
        ExpectEnlargedByFormula(*display, *picture);
    }
}

TEST(SnapshotImageTest, EightMegapixelPictureTakesTheNamedDisplayPixels) {
    // Every display pixel names its column (blue, green low bits) and row (red).
    Image display(cvCreateImage(cvSize(2048, 1536), IPL_DEPTH_8U, 3));
    for (int row = 0; row < 1536; ++row) {
        for (int x = 0; x < 2048; ++x) {
            unsigned char* pixel = const_cast<unsigned char*>(PixelAt(*display, x, row));
            pixel[0] = static_cast<unsigned char>(x);
            // The low four bits hold the column's upper part and the high four the row's, which
            // leaves room for positions up to 4095. Column 2047 and row 1535 give blue 0xFF, green
            // 0x57 and red 0xFF.
            pixel[1] = static_cast<unsigned char>((x >> 8) | ((row >> 8) << 4));
            pixel[2] = static_cast<unsigned char>(row);
        }
    }
    Image picture(orv::CreateSnapshotImage(display.get(), 4));
    ASSERT_NE(nullptr, picture);
    auto column = [&](int x, int y) {
        const unsigned char* p = PixelAt(*picture, x, y);
        return p[0] | ((p[1] & 0x0F) << 8);
    };
    auto row = [&](int x, int y) {
        const unsigned char* p = PixelAt(*picture, x, y);
        return p[2] | ((p[1] >> 4) << 8);
    };
    EXPECT_EQ(2047, column(3263, 0));
    EXPECT_EQ(0, column(0, 0));
    EXPECT_EQ(1535, row(0, 0));  // the top row of the picture is the display's last row
    EXPECT_EQ(0, row(0, 2447));
    // 1000 / 2448 * 1536 is 627.45, truncated to 627, so the pixel comes from display row 908.
    EXPECT_EQ(1535 - static_cast<int>((1000.0 / 2448) * 1536), row(5, 1000));
}

TEST(SnapshotImageTest, SmallDisplayIsEnlargedFromWhatItHolds) {
    Image display = RandomDisplay(320, 240, 3);
    for (int entry = 1; entry <= 4; ++entry) {
        SCOPED_TRACE(entry);
        Image picture(orv::CreateSnapshotImage(display.get(), entry));
        ASSERT_NE(nullptr, picture);
        int width = 0;
        int height = 0;
        // Asks for the size separately to check that CreateSnapshotImage and SnapshotPictureSize
        // agree for a display smaller than 2048 by 1536.
        ASSERT_TRUE(orv::SnapshotPictureSize(entry, 320, 240, &width, &height));
        EXPECT_EQ(width, picture->width);
        EXPECT_EQ(height, picture->height);
        ExpectEnlargedByFormula(*display, *picture);
    }
}

TEST(SnapshotImageTest, RefusesMissingOrUnfitImages) {
    Image display = RandomDisplay(320, 240, 4);
    EXPECT_EQ(nullptr, orv::CreateSnapshotImage(nullptr, 0));
    EXPECT_EQ(nullptr, orv::CreateSnapshotImage(nullptr, 4));
    EXPECT_EQ(nullptr, orv::CreateSnapshotImage(display.get(), 5));
    EXPECT_EQ(nullptr, orv::CreateSnapshotImage(display.get(), -1));

    // Entry 0 needs a picture of the display's own size with three channels, so both of these are
    // unfit as targets. The four-channel image is also refused as the display.
    Image wrongSize(cvCreateImage(cvSize(640, 480), IPL_DEPTH_8U, 3));
    Image fourChannels(cvCreateImage(cvSize(320, 240), IPL_DEPTH_8U, 4));
    EXPECT_FALSE(orv::FillSnapshotImage(display.get(), 0, wrongSize.get()));
    EXPECT_FALSE(orv::FillSnapshotImage(display.get(), 0, fourChannels.get()));
    EXPECT_FALSE(orv::FillSnapshotImage(fourChannels.get(), 0, display.get()));
    EXPECT_FALSE(orv::FillSnapshotImage(nullptr, 1, wrongSize.get()));
    EXPECT_FALSE(orv::FillSnapshotImage(display.get(), 1, nullptr));
}

using orv::test::MakeTime;

TEST(SnapshotImageTest, PathIsTheFolderFollowedByTheTimeName) {
    struct Case {
        std::string folder;
        std::tm time;
        const char* extension;
        const char* path;
    };
    // Month, day and time carry no leading zeros. The folder is put in front as it stands, so it
    // must bring its own separator, and an empty one gives a bare file name.
    const Case cases[] = {
        {"images\\", MakeTime(2011, 3, 7, 9, 5, 2), ".jpg", "images\\2011-3-7-9-5-2.jpg"},
        {"/home/u/Pictures/", MakeTime(2025, 12, 31, 23, 59, 59), ".jpg",
         "/home/u/Pictures/2025-12-31-23-59-59.jpg"},
        {"videos\\", MakeTime(2024, 1, 1, 0, 0, 0), ".avi", "videos\\2024-1-1-0-0-0.avi"},
        {"", MakeTime(2024, 1, 1, 0, 0, 0), ".jpg", "2024-1-1-0-0-0.jpg"},
    };
    for (const Case& c : cases) {
        char path[orv::kPathBufferSize];
        ASSERT_TRUE(orv::FormatTimeFilePath(c.folder, c.time, c.extension, path));
        EXPECT_STREQ(c.path, path);
    }
    char path[orv::kPathBufferSize];
    ASSERT_TRUE(orv::FormatSnapshotPath("images\\", MakeTime(2011, 3, 7, 9, 5, 2), path));
    EXPECT_STREQ("images\\2011-3-7-9-5-2.jpg", path);
}

TEST(SnapshotImageTest, PathThatDoesNotFitIsRefused) {
    const std::tm time = MakeTime(2011, 3, 7, 9, 5, 2);
    const size_t nameLength = std::strlen("2011-3-7-9-5-2.jpg");
    // The guard lies right behind the path, so a write past the end of the buffer changes its "g"
    // bytes.
    struct Guarded {
        char path[orv::kPathBufferSize];
        char guard[16];
    };
    // The buffer must also hold the NUL: the name takes 18 bytes, so the longest folder that fits
    // is kPathBufferSize - 19 bytes.
    const size_t longest = orv::kPathBufferSize - 1 - nameLength;
    for (size_t folderLength : {longest, longest + 1, size_t{259}, size_t{260}, size_t{1000}}) {
        Guarded buffer;
        std::memset(&buffer, 'g', sizeof(buffer));
        const std::string folder(folderLength, 'f');
        const bool fits = folderLength <= longest;
        EXPECT_EQ(fits, orv::FormatSnapshotPath(folder, time, buffer.path)) << folderLength;
        // A refusal must leave an empty string. The buffer was filled with "g" beforehand, so the
        // terminating NUL can come from the call alone.
        EXPECT_EQ(fits ? folderLength + nameLength : 0u, std::strlen(buffer.path));
        EXPECT_EQ(std::string(16, 'g'), std::string(buffer.guard, 16));
    }
    char path[orv::kPathBufferSize];
    // The folder holds a NUL after "ima", where a C string would end. It is refused, although its
    // length would fit.
    EXPECT_FALSE(orv::FormatSnapshotPath(std::string("ima\0ges/", 8), time, path));
}

}  // namespace
