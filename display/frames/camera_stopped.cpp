#include "display/frames/camera_stopped.h"

#include "capture/orv_camera.h"
#include "platform/desktop/message_box.h"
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

}  // namespace

void TellWhenCameraStopped(Orv_Camera& camera) {
    if (camera.stopReported || camera.recordCallback != nullptr || camera.mediaEvents == nullptr ||
        !camera.mediaEvents->HasFailed()) {
        return;
    }
    camera.stopReported = true;
    // frameBuffer keeps the last frame a preview fetch copied, if any came. The notice holds
    // nothing: a camera plugged in again is reopened, and its picture shown, while it is up.
    desktop::ShowNotice(camera.frameBuffer != nullptr ? kStoppedText : kNeverStartedText, kCaption);
}

}  // namespace orv
