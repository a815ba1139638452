// The preview graph: "Capture Filter" -> "Grabber" -> "NullRenderer".
#include "capture/orv_camera.h"

namespace orv {

bool Orv_Camera::BuildPreviewGraph(int32_t deviceIndex, int32_t /*width*/, int32_t /*height*/) {
    frameBuffer = nullptr;
    if (videoDevices.empty()) {
        EnumerateDevices();
    }
    if (videoDevices.empty() || deviceIndex > static_cast<int32_t>(videoDevices.size())) {
        return false;
    }
    return false;
}

void Orv_Camera::StopGraph() {
    captureBuilder2.reset();
    graph.reset();
    videoSource.reset();
    mediaControl.reset();
    videoGrabberFilter.reset();
    videoGrabber.reset();
    mediaEvents.reset();
    nullRenderer.reset();
    delete[] frameBuffer;
    frameBuffer = nullptr;
    frameBufferSize = 0;
}

}  // namespace orv
