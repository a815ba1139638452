/*
 * Builds the picture that a snapshot saves, and the time-stamped paths for saved files. The
 * display image holds its bottom row first, so both the plain copy and the enlargement turn the
 * rows over. Creating a picture first settles its size from the enlargement entry, then allocates
 * it, then fills it, and releases it again if filling fails. Images are checked before a pixel is
 * touched, and the path functions refuse what does not fit instead of cutting it short.
 */
#include "actions/snapshot/snapshot_image.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#include "display/picture/nearest_sample.h"
#include "display/picture/parallel_rows.h"

namespace orv {

namespace {

constexpr size_t kPixelBytes = 3;
constexpr int kCalendarYearBase = 1900;
constexpr int kRowsPerThread = 128;

struct PictureSize {
    int width;
    int height;
};

// Entry 1 is element 0, hence the "enlargement - 1" below; entry 0 means no enlargement and has no
// element here.
constexpr PictureSize kEnlargedSizes[] = {{2304, 1728}, {2560, 1920}, {2816, 2112}, {3264, 2448}};
constexpr int kEnlargedSizeCount = sizeof(kEnlargedSizes) / sizeof(kEnlargedSizes[0]);

// A checked view of an 8-bit 3-channel image.
struct Pixels {
    unsigned char* data;
    int width;
    int height;
    size_t step;
};

// Everything the copy loops rely on is checked here, as they have no bounds checks of their own. A
// row may be padded, so step can exceed 3 bytes per pixel but not fall below it: 640 pixels need
// at least 1920. The view borrows the image's memory and owns nothing.
bool ViewPixels(const IplImage* image, Pixels* view) {
    if (image == nullptr || image->depth != IPL_DEPTH_8U || image->nChannels != 3 ||
        image->imageData == nullptr || image->width <= 0 || image->height <= 0 ||
        image->widthStep < 0) {
        return false;
    }
    const size_t step = static_cast<size_t>(image->widthStep);
    if (step < kPixelBytes * static_cast<size_t>(image->width) ||
        static_cast<size_t>(image->imageSize) < step * static_cast<size_t>(image->height)) {
        return false;
    }
    *view = {reinterpret_cast<unsigned char*>(image->imageData), image->width, image->height, step};
    return true;
}

// Needs equal sizes, which FillSnapshotImage checks. With 480 rows, picture row 0 comes from
// display row 479. Only pixel bytes are copied, so the two steps may differ.
void CopyReversingRows(const Pixels& display, const Pixels& picture) {
    const size_t rowBytes = kPixelBytes * static_cast<size_t>(display.width);
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* source = display.data + (display.height - 1 - y) * display.step;
        std::memcpy(picture.data + y * picture.step, source, rowBytes);
    }
}

// Nearest-neighbour enlargement with the rows reversed, from column and row tables, with the
// rows spread over the machine's cores. Pixels are moved as 4-byte words (the fourth byte is
// overwritten by the next pixel) wherever both the read and the write stay inside their rows;
// the rest as 3 bytes.
void Enlarge(const Pixels& display, const Pixels& picture) {
    std::vector<uint32_t> columnOffsets(static_cast<size_t>(picture.width));
    // Columns before this one can be moved as 4-byte words. The last picture column never can,
    // since its fourth byte would land past the row's pixels.
    int wordColumns = picture.width - 1;
    for (int x = 0; x < picture.width; ++x) {
        const int sx = SampleIndex(x, picture.width, display.width);
        columnOffsets[x] = static_cast<uint32_t>(sx * kPixelBytes);
        // The last display pixel has no fourth byte after it within the row. Sample indices do not
        // decrease, so the first column that reaches it ends the word range: from 640 to 2304
        // wide, column 2301 is the first to sample 639, and columns 2301 to 2303 are copied as 3
        // bytes.
        if (sx == display.width - 1 && x < wordColumns) {
            wordColumns = x;
        }
    }
    const size_t rowBytes = kPixelBytes * static_cast<size_t>(picture.width);
    ForRowBands(picture.height, kRowsPerThread, [&](int begin, int end) {
        // Starting at -1 makes each band sample its first row itself, so it never copies from a
        // row that belongs to another band and may not be written yet.
        int previousSourceRow = -1;
        for (int y = begin; y < end; ++y) {
            const int sourceRow =
                display.height - 1 - SampleIndex(y, picture.height, display.height);
            unsigned char* out = picture.data + y * picture.step;
            // Neighbouring picture rows often share a display row, and copying the finished row is
            // cheaper than sampling again. From 1536 to 1728 rows, picture rows 0 and 1 both come
            // from display row 1535.
            if (sourceRow == previousSourceRow) {
                std::memcpy(out, out - picture.step, rowBytes);
                continue;
            }
            previousSourceRow = sourceRow;
            const unsigned char* source = display.data + sourceRow * display.step;
            int x = 0;
            for (; x < wordColumns; ++x) {
                // Columns must go left to right, because each word spills one byte into the next
                // pixel, which the next step then overwrites. memcpy also avoids any alignment
                // demand, as offsets are multiples of 3.
                std::memcpy(out + kPixelBytes * x, source + columnOffsets[x], sizeof(uint32_t));
            }
            for (; x < picture.width; ++x) {
                std::memcpy(out + kPixelBytes * x, source + columnOffsets[x], kPixelBytes);
            }
        }
    });
}

}  // namespace

bool SnapshotPictureSize(int enlargement, int displayWidth, int displayHeight, int* width,
                         int* height) {
    if (width == nullptr || height == nullptr) {
        return false;
    }
    if (enlargement == 0) {
        if (displayWidth <= 0 || displayHeight <= 0) {
            return false;
        }
        *width = displayWidth;
        *height = displayHeight;
        return true;
    }
    if (enlargement < 1 || enlargement > kEnlargedSizeCount) {
        return false;
    }
    *width = kEnlargedSizes[enlargement - 1].width;
    *height = kEnlargedSizes[enlargement - 1].height;
    return true;
}

bool FillSnapshotImage(const IplImage* displayImage, int enlargement, IplImage* picture) {
    Pixels display{};
    Pixels output{};
    if (!ViewPixels(displayImage, &display) || !ViewPixels(picture, &output)) {
        return false;
    }
    if (enlargement == 0) {
        if (output.width != display.width || output.height != display.height) {
            return false;
        }
        CopyReversingRows(display, output);
        return true;
    }
    if (enlargement < 1 || enlargement > kEnlargedSizeCount) {
        return false;
    }
    // The column table is allocated before any pixel is written, so running out of memory there
    // leaves the picture untouched.
    try {
        Enlarge(display, output);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

IplImage* CreateSnapshotImage(const IplImage* displayImage, int enlargement) {
    if (displayImage == nullptr) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    if (!SnapshotPictureSize(enlargement, displayImage->width, displayImage->height, &width,
                             &height)) {
        return nullptr;
    }
    IplImage* picture = nullptr;
    // OpenCV reports a failed allocation by throwing, and callers expect null, so the exceptions
    // end here.
    try {
        picture = cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 3);
    } catch (const cv::Exception&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // cvReleaseImage also sets the pointer to null, so the return below hands back null after a
    // failed fill.
    if (picture != nullptr && !FillSnapshotImage(displayImage, enlargement, picture)) {
        cvReleaseImage(&picture);
    }
    return picture;
}

bool FormatTimeFileName(const std::tm& time, const char* extension, char* out, size_t size) {
    if (out == nullptr || size == 0) {
        return false;
    }
    const int length =
        std::snprintf(out, size, "%d-%d-%d-%d-%d-%d%s", time.tm_year + kCalendarYearBase,
                      time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                      extension != nullptr ? extension : "");
    // snprintf returns the length the full text would have, without the terminator, so a length
    // equal to size is already too long. "2011-3-7-9-5-2.jpg" has 18 characters and needs a size
    // of 19.
    if (length < 0 || static_cast<size_t>(length) >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool FormatTimeFilePath(const std::string& folder, const std::tm& time, const char* extension,
                        char (&path)[kPathBufferSize]) {
    path[0] = '\0';
    // The length test must come before the subtraction below, which is unsigned and would wrap to
    // a huge room. An embedded NUL would end the path early for C functions.
    if (folder.size() >= kPathBufferSize || folder.find('\0') != std::string::npos) {
        return false;
    }
    // Room includes the terminator: after a folder of 241 characters 19 bytes remain, enough for
    // an 18-character name, while a folder of 242 is refused.
    const size_t room = kPathBufferSize - folder.size();
    char name[kPathBufferSize];
    if (!FormatTimeFileName(time, extension, name, sizeof(name)) || std::strlen(name) >= room) {
        return false;
    }
    std::memcpy(path, folder.data(), folder.size());
    // The extra byte copies the name's terminator, which ends the whole path.
    std::memcpy(path + folder.size(), name, std::strlen(name) + 1);
    return true;
}

bool FormatSnapshotPath(const std::string& folder, const std::tm& time,
                        char (&path)[kPathBufferSize]) {
    return FormatTimeFilePath(folder, time, ".jpg", path);
}

}  // namespace orv
