#include "display/frames/camera_stopped.h"

#include "capture/orv_camera.h"
#include "platform/desktop/message_box.h"
#include "platform/media/graph/graph.h"

namespace orv {
namespace {

constexpr const char* kCaption = "Message";
constexpr const char* kStoppedText =
    "The camera stopped sending pictures. Choosing the device or a capture size again "
    "restarts it.";
constexpr const char* kNeverStartedText =
    "The camera sends no pictures. Choosing the device or a capture size again restarts it.";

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
    // frameBuffer keeps the last frame a preview fetch copied, if any came.
    desktop::ShowMessageBox(camera.frameBuffer != nullptr ? kStoppedText : kNeverStartedText,
                            kCaption);
}

}  // namespace orv
