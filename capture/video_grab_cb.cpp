/*
 * Turns each delivery into two results: the buffer itself, stamped in place for the recording, and
 * a four-byte-per-pixel copy for the display. Stamping comes first, so the copy shows the stamp
 * too. Only the copy and its counters need frameMutex_.
 */
#include "capture/video_grab_cb.h"

#include <algorithm>

#include "display/picture/pixel_rows.h"
#include "display/stamp/overlay_text.h"
#include "platform/desktop/local_time.h"

namespace orv {
namespace {

// Rounds up to a multiple of 4: width 5 gives 15 bytes, padded to 16.
size_t PaddedRowBytes(int width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

}  // namespace

// Negative sizes become 0, which BufferCB turns away. The later sizes rely on width_ and height_
// being declared first.
VideoGrabCBClass::VideoGrabCBClass(bool showTime, const CvFont& font, float width, float height)
    : showTime_(showTime),
      width_(std::max(0, static_cast<int>(width))),
      height_(std::max(0, static_cast<int>(height))),
      frameBytes_(static_cast<size_t>(width_) * height_ * 4),
      paddedBytes_(PaddedRowBytes(width_) * height_),
      stamp_(font, width_, height_),
      frameCopy_(new uint8_t[frameBytes_ > 0 ? frameBytes_ : 1]()) {}

VideoGrabCBClass::~VideoGrabCBClass() = default;

void VideoGrabCBClass::StampFrame(uint8_t* topRowFirst) {
    char text[260];
    FormatTimeText(desktop::LocalTimeNow(), text, sizeof text);
    stamp_.Draw(text, topRowFirst, PaddedRowBytes(width_));
}

int VideoGrabCBClass::BufferCB(double, uint8_t* buffer, long length) {
    if (buffer == nullptr || length <= 0 || frameBytes_ == 0) {
        return 0;
    }
    const size_t delivered = static_cast<size_t>(length);
    if (showTime_.load() && delivered >= paddedBytes_) {
        StampFrame(buffer);
    }
    // Rows that were not delivered whole keep what the copy held.
    const size_t sourceRow = PaddedRowBytes(width_);
    const size_t pixelRow = static_cast<size_t>(width_) * 3;
    const size_t copyRow = static_cast<size_t>(width_) * 4;
    std::lock_guard<std::mutex> lock(frameMutex_);
    for (int row = 0; row < height_; ++row) {
        const size_t from = row * sourceRow;
        // The last row may lack its padding: at 5 x 2, 31 bytes suffice for both rows.
        if (from + pixelRow > delivered) {
            break;
        }
        BgrRowToRgba(buffer + from, width_, frameCopy_.get() + row * copyRow);
    }
    // Changed under the same lock as the pixels, so number and copy match.
    hasFrame_ = true;
    ++framesCopied_;
    return 0;
}

}  // namespace orv
