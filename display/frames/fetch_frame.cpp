// Handing the newest frame to the display.
#include "capture/orv_camera.h"

#include <cstdint>

#include "capture/video_grab_cb.h"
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
    const uint64_t newest = videoGrabber->NewestNumber();
    if (newest == 0) {
        return false;
    }
    if (heldFrame != nullptr && newest == frameNumber_) {
        frameIsNew = false;  // heldFrame is that sample already
        return true;
    }
    std::shared_ptr<const media::HeldFrame> frame = videoGrabber->HoldNewestFrame();
    if (frame == nullptr || frame->Size() > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    heldFrame = std::move(frame);
    frameBuffer = heldFrame->Data();
    frameBufferSize = static_cast<int32_t>(heldFrame->Size());
    frameIsNew = heldFrame->Number() != frameNumber_;
    frameNumber_ = heldFrame->Number();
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
