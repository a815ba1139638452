// Handing the newest frame to the display.
#include "capture/orv_camera.h"

namespace orv {

bool Orv_Camera::FetchFrame() {
    return recordCallback != nullptr ? FetchRecordedFrame() : FetchPreviewFrame();
}

bool Orv_Camera::FetchPreviewFrame() {
    return false;
}

// The recording graph's callback object keeps the newest recorded frame; no graph of this
// program sets recordCallback yet, so there is nothing to hand out.
bool Orv_Camera::FetchRecordedFrame() {
    frameBuffer = nullptr;
    return true;
}

}  // namespace orv
