/*
 * Turns a preview frame of four-byte pixels, top row first, into the three-byte, bottom-up display
 * image, resampling by the nearest rule where the sizes differ. MakeDisplayImage checks both
 * buffers before it writes, builds one table of column offsets, and lets bands of rows fill the
 * image in parallel while they share that table read-only. The text is drawn last, over the
 * finished rows, because filling would overwrite it.
 */
#include "display/picture/display_image.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "display/picture/nearest_sample.h"
#include "display/picture/parallel_rows.h"
#include "display/picture/pixel_rows.h"
#include "display/stamp/stamp_band.h"

namespace orv {
namespace {

constexpr size_t kFramePixelBytes = 4;
constexpr size_t kImagePixelBytes = 3;
constexpr int kRowsPerThread = 128;

bool FrameHolds(const FramePixels& frame) {
    if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 ||
        static_cast<size_t>(frame.width) >
            std::numeric_limits<uint32_t>::max() / kFramePixelBytes) {
        return false;
    }
    const size_t rowBytes = kFramePixelBytes * static_cast<size_t>(frame.width);
    const size_t rows = static_cast<size_t>(frame.height);
    // The first test leaves a stride of at least one non-empty row, so the division is never by
    // zero. The last row needs no padding: 2 x 3 pixels with stride 12 take 2 * 12 + 8 = 32 bytes.
    if (frame.stride < rowBytes ||
        rows - 1 > (std::numeric_limits<size_t>::max() - rowBytes) / frame.stride) {
        return false;
    }
    return frame.size >= (rows - 1) * frame.stride + rowBytes;
}

bool IsDisplayImage(const IplImage* image) {
    return image != nullptr && image->depth == IPL_DEPTH_8U && image->nChannels == 3 &&
           image->imageData != nullptr && image->width > 0 && image->height > 0 &&
           image->widthStep >= static_cast<int>(kImagePixelBytes) * image->width;
}

uint8_t* ImageRow(IplImage* image, int row) {
    return reinterpret_cast<uint8_t*>(image->imageData) +
           static_cast<size_t>(row) * static_cast<size_t>(image->widthStep);
}

// Display rows begin .. end - 1, counted from the bottom, which is also their order in memory.
void FillRows(const FramePixels& frame, const std::vector<uint32_t>& columns, IplImage* image,
              int begin, int end) {
    const int H = image->height;
    const bool sameSize = frame.width == image->width && frame.height == H;
    for (int y = begin; y < end; ++y) {
        // Both row counts run from the bottom, and the frame row is flipped only when its address
        // is formed. With 2 image rows and 4 frame rows, y = 1 gives sy = 2, which is frame row 4
        // - 1 - 2 = 1 from the top.
        const int sy = sameSize ? y : SampleIndex(y, H, frame.height);
        const uint8_t* source =
            frame.data + static_cast<size_t>(frame.height - 1 - sy) * frame.stride;
        uint8_t* out = ImageRow(image, y);
        if (sameSize) {
            RgbaRowToBgr(source, image->width, out);
            continue;
        }
        for (int x = 0; x < image->width; ++x, out += kImagePixelBytes) {
            const uint8_t* pixel = source + columns[x];
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
    }
}

}  // namespace

bool MakeDisplayImage(const FramePixels& frame, const CvFont* font, const char* text,
                      IplImage* displayImage) {
    if (!FrameHolds(frame) || !IsDisplayImage(displayImage)) {
        return false;
    }
    const int W = displayImage->width;
    const int H = displayImage->height;
    std::vector<uint32_t> columns;
    // The table is allocated before any row is written, so running out of memory leaves the image
    // as it was.
    try {
        columns.resize(static_cast<size_t>(W));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int x = 0; x < W; ++x) {
        const int sx = frame.width == W && frame.height == H ? x : SampleIndex(x, W, frame.width);
        // Fits in 32 bits because FrameHolds limits the frame width to what four-byte offsets can
        // reach.
        columns[x] = static_cast<uint32_t>(static_cast<size_t>(sx) * kFramePixelBytes);
    }
    ForRowBands(H, kRowsPerThread,
                [&](int begin, int end) { FillRows(frame, columns, displayImage, begin, end); });
    if (font != nullptr && text != nullptr) {
        // The picture's top row is the image's last row in memory.
        const size_t rowBytes = kImagePixelBytes * static_cast<size_t>(W);
        StampBand band;
        band.Draw(
            *font, text, W, H,
            [&](int r, uint8_t* bgr) {
                std::memcpy(bgr, ImageRow(displayImage, H - 1 - r), rowBytes);
            },
            [&](int r, const uint8_t* bgr) {
                std::memcpy(ImageRow(displayImage, H - 1 - r), bgr, rowBytes);
            });
    }
    return true;
}

}  // namespace orv
