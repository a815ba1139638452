// The recording graph's frame callback: stamps each recorded frame with the date and time when
// asked, and keeps a copy of the newest frame for the display.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "display/stamp/stamp_mask.h"

namespace orv {

class VideoGrabCBClass {
  public:
    // width x height is the recording's frame size (cut to integers); frames arrive as 3 bytes
    // per pixel (blue, green, red), rows padded to a multiple of 4 bytes, top row first, as the
    // media layer's grabber hands them over.
    VideoGrabCBClass(bool showTime, const CvFont& font, float width, float height);
    virtual ~VideoGrabCBClass();
    VideoGrabCBClass(const VideoGrabCBClass&) = delete;
    VideoGrabCBClass& operator=(const VideoGrabCBClass&) = delete;

    // Streaming thread, once per frame, before the frame goes on to the compressor: draws the
    // stamp into buffer itself (upright, as it is) when showTime is set and the delivery holds
    // the whole frame, then copies the frame into the display copy in the texture's layout
    // (red, green, blue, 255; rows kept top row first). The delivered frame is left as it came.
    // Never reads or writes beyond length bytes. Returns 0 (success) always.
    int BufferCB(double sampleTime, uint8_t* buffer, long length);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // User-interface thread: switches the stamp on or off from the next frame on.
    void SetShowTime(bool on) { showTime_.store(on); }

    // User-interface thread: calls use(pixels, width, height) with the newest frame copy
    // (4 bytes per pixel red, green, blue, 255; rows of 4 * width bytes, top row first) while
    // the streaming thread is kept from overwriting it. Returns false, without calling use, before
    // the first frame.
    template <typename Use>
    bool WithNewestFrame(Use use) const {
        return WithNewestCopy([&](const uint8_t* pixels, int width, int height, uint64_t) {
            use(pixels, width, height);
        });
    }
    // As WithNewestFrame, with use(pixels, width, height, number) also told the copy's number
    // (FramesCopied when the copy was made), so that a reader can tell the copy it reads from
    // one it read before, whatever came between.
    template <typename Use>
    bool WithNewestCopy(Use use) const {
        std::lock_guard<std::mutex> lock(frameMutex_);
        if (!hasFrame_) {
            return false;
        }
        use(frameCopy_.get(), width_, height_, framesCopied_);
        return true;
    }

    // Any thread: how many frames have been copied so far, so that the display can tell a new
    // frame copy from one it has shown.
    uint64_t FramesCopied() const {
        std::lock_guard<std::mutex> lock(frameMutex_);
        return framesCopied_;
    }

    // Bytes of one frame copy: width x height x 4.
    size_t FrameBytes() const { return frameBytes_; }

  private:
    void StampFrame(uint8_t* buffer);

    std::atomic<bool> showTime_;
    const int width_;
    const int height_;
    const size_t frameBytes_;
    const size_t paddedBytes_;  // a delivered frame: rows padded to a multiple of 4 bytes
    StampMask stamp_;           // streaming thread only

    mutable std::mutex frameMutex_;
    std::unique_ptr<uint8_t[]> frameCopy_;  // guarded by frameMutex_
    bool hasFrame_ = false;                 // guarded by frameMutex_
    uint64_t framesCopied_ = 0;             // guarded by frameMutex_
};

}  // namespace orv
