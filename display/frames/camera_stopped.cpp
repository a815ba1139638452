#include "display/frames/camera_stopped.h"

#include <cstdint>
#include <memory>

#include "capture/orv_camera.h"
#include "display/frames/frame_step.h"
#include "platform/desktop/message_box.h"
#include "platform/media/grabber/sample_grabber.h"
#include "platform/media/graph/graph.h"

namespace orv {
namespace {

constexpr const char* kCaption = "Message";
// What the user can do: a camera plugged in again is opened again by itself (the "Video
// Device" choice follows the devices); one still plugged in restarts with the next camera
// rebuild, which a click on a "Capture Size" button is.
constexpr const char* kStoppedText =
    "The camera stopped sending pictures.\n"
    "If it was unplugged, plug it in again: its picture comes back by itself. If it is still "
    "plugged in, click a \"Capture Size\" button to restart it.";
constexpr const char* kNeverStartedText =
    "The camera sends no pictures.\n"
    "Check that it is plugged in and that no other program uses it, then click a \"Capture "
    "Size\" button to try it again, or choose another camera in \"Video Device\".";

// The frames that stay on show after the failure are moved into the program's own memory: a
// buffer of the device's (the grabber's kept sample, the frame held for the window) keeps the
// device open as long as it lives.
void KeepFramesInOwnMemory(Orv_Camera& camera) {
    if (camera.videoGrabber != nullptr) {
        camera.videoGrabber->DropKeptSample();
    }
    std::shared_ptr<const media::HeldFrame> own =
        camera.heldFrame != nullptr ? camera.heldFrame->OwnCopy() : nullptr;
    ReplaceShownFrame(camera.heldFrame, own);
    camera.heldFrame = std::move(own);
    camera.frameBuffer = camera.heldFrame != nullptr ? camera.heldFrame->Data() : nullptr;
    camera.frameBufferSize =
        camera.heldFrame != nullptr ? static_cast<int32_t>(camera.heldFrame->Size()) : 0;
}

}  // namespace

void TellWhenCameraStopped(Orv_Camera& camera) {
    if (camera.stopReported || camera.recordCallback != nullptr || camera.mediaEvents == nullptr ||
        !camera.mediaEvents->HasFailed()) {
        return;
    }
    camera.stopReported = true;
    // A failed graph still holds its device open; stopping it lets the device go (a driver
    // can be reloaded, another program can use it) while the last frame stays on show.
    if (camera.mediaControl != nullptr) {
        camera.mediaControl->Stop();
    }
    const bool framesCame = camera.frameBuffer != nullptr;
    KeepFramesInOwnMemory(camera);
    // Whether a preview fetch ever handed out a frame, which stays on show. The notice holds
    // nothing: a camera plugged in again is reopened, and its picture shown, while it is up.
    desktop::ShowNotice(framesCame ? kStoppedText : kNeverStartedText, kCaption);
}

}  // namespace orv
