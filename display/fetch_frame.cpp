// Handing the newest frame to the display.
#include "capture/orv_camera.h"

#include <new>

#include "display/video_grab_cb.h"
#include "platform/media/grabber/sample_grabber.h"
#include "platform/media/graph/graph.h"

namespace orv {

bool Orv_Camera::FetchFrame() {
    return recordCallback != nullptr ? FetchRecordedFrame() : FetchPreviewFrame();
}

bool Orv_Camera::FetchPreviewFrame() {
    if (mediaControl == nullptr || videoGrabber == nullptr) {
        return false;
    }
    // A graph that failed (device lost, formats that never met) hands out nothing, not even
    // the last frame it kept.
    if (!mediaControl->Run()) {
        return false;
    }
    int32_t size = 0;
    uint64_t newest = 0;
    if (!videoGrabber->GetCurrentBuffer(&size, nullptr, &newest)) {
        return false;
    }
    if (frameBuffer != nullptr && size == frameBufferSize && newest == frameNumber_) {
        frameIsNew = false;  // frameBuffer holds that sample already
        return true;
    }
    if (size != frameBufferSize) {
        delete[] frameBuffer;
        frameBuffer = size > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(size)] : nullptr;
        frameBufferSize = frameBuffer != nullptr ? size : 0;
        frameNumber_ = 0;
    }
    if (frameBuffer == nullptr) {
        return false;
    }
    int32_t capacity = frameBufferSize;
    if (!videoGrabber->GetCurrentBuffer(&capacity, frameBuffer, &newest)) {
        frameNumber_ = 0;  // a failed copy may have left frameBuffer half written
        return false;
    }
    frameIsNew = newest != frameNumber_;
    frameNumber_ = newest;
    return true;
}

// The recording graph's callback object keeps the newest recorded frame behind its own lock
// (VideoGrabCBClass::WithNewestFrame), where the display reads it; frameBuffer does not point
// into it, so nothing reads that frame unguarded.
bool Orv_Camera::FetchRecordedFrame() {
    frameBuffer = nullptr;
    const uint64_t copied = recordCallback->FramesCopied();
    frameIsNew = copied != frameNumber_;
    frameNumber_ = copied;
    return true;
}

}  // namespace orv
