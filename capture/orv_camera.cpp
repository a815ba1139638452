#include "capture/orv_camera.h"

#include "display/video_grab_cb.h"
#include "platform/media/grabber/sample_grabber.h"

namespace orv {

Orv_Camera::Orv_Camera() {
    media::Initialize();
}

Orv_Camera::~Orv_Camera() {
    // StopGraph normally freed the recording callback already; a camera destroyed without it
    // (a failed recording build) does not lose it. The held preview frame goes with the camera.
    FreeRecordCallback();
}

// Unhooking the callback waits for a call still running on the streaming thread, so the
// object is never freed under it, whether the graph has stopped or not.
void Orv_Camera::FreeRecordCallback() {
    if (recordCallback == nullptr) {
        return;
    }
    if (videoGrabber != nullptr) {
        videoGrabber->SetCallback(nullptr);
    }
    delete recordCallback;
    recordCallback = nullptr;
    frameBuffer = nullptr;
}

void Orv_Camera::ListCategory(media::DeviceCategory category, std::vector<DeviceEntry>* catalogue) {
    catalogue->clear();
    for (const media::DeviceDescription& device : media::ListDevices(category)) {
        catalogue->push_back(DeviceEntry{device.friendlyName, device.devicePath});
    }
}

void Orv_Camera::EnumerateDevices() {
    ListCategory(media::DeviceCategory::VideoInput, &videoDevices);
    ListCategory(media::DeviceCategory::AudioInput, &audioDevices);
    ListCategory(media::DeviceCategory::VideoCompressor, &videoCompressors);
    ListCategory(media::DeviceCategory::AudioCompressor, &audioCompressors);
}

namespace {

void Bind(media::DeviceCategory category, int index, media::Filter* place) {
    media::Filter filter = media::BindDevice(category, index);
    if (filter != nullptr) {
        *place = std::move(filter);
    }
}

}  // namespace

void Orv_Camera::BindVideoDevice(int index, media::Filter* place) {
    Bind(media::DeviceCategory::VideoInput, index, place);
}

void Orv_Camera::BindVideoCompressor(int index, media::Filter* place) {
    Bind(media::DeviceCategory::VideoCompressor, index, place);
}

void Orv_Camera::BindAudioDevice(int index, media::Filter* place) {
    Bind(media::DeviceCategory::AudioInput, index, place);
}

void Orv_Camera::BindAudioCompressor(int index, media::Filter* place) {
    Bind(media::DeviceCategory::AudioCompressor, index, place);
}

}  // namespace orv
