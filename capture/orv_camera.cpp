#include "capture/orv_camera.h"

#include "capture/video_grab_cb.h"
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

bool SameDevice(const DeviceEntry& a, const DeviceEntry& b) {
    if (a.member == nullptr || b.member == nullptr) {
        return false;
    }
    if (!a.devicePath.empty()) {
        return a.devicePath == b.devicePath;
    }
    return media::SameMember(a.member, b.member);
}

int CatalogueIndexOf(const std::vector<DeviceEntry>& catalogue, const DeviceEntry& device) {
    for (size_t i = 0; i < catalogue.size(); ++i) {
        if (SameDevice(device, catalogue[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<DeviceEntry> ListCatalogue(media::DeviceCategory category) {
    std::vector<DeviceEntry> catalogue;
    for (media::DeviceDescription& device : media::ListDevices(category)) {
        catalogue.push_back(DeviceEntry{std::move(device.friendlyName),
                                        std::move(device.devicePath), std::move(device.member)});
    }
    return catalogue;
}

void Orv_Camera::ListCategory(media::DeviceCategory category, std::vector<DeviceEntry>* catalogue) {
    *catalogue = ListCatalogue(category);
}

void Orv_Camera::EnumerateDevices() {
    ListCategory(media::DeviceCategory::VideoInput, &videoDevices);
    ListCategory(media::DeviceCategory::AudioInput, &audioDevices);
    ListCategory(media::DeviceCategory::VideoCompressor, &videoCompressors);
    ListCategory(media::DeviceCategory::AudioCompressor, &audioCompressors);
}

namespace {

void Keep(media::Filter filter, media::Filter* place) {
    if (filter != nullptr) {
        *place = std::move(filter);
    }
}

}  // namespace

void Orv_Camera::BindVideoDevice(const DeviceEntry& device, media::Filter* place) {
    Keep(media::BindMember(device.member), place);
    if (*place != nullptr) {
        videoDevice = device;
    }
}

void Orv_Camera::BindVideoCompressor(int index, media::Filter* place) {
    Keep(media::BindDevice(media::DeviceCategory::VideoCompressor, index), place);
}

void Orv_Camera::BindAudioDevice(const DeviceEntry& device, media::Filter* place) {
    Keep(media::BindMember(device.member), place);
}

void Orv_Camera::BindAudioCompressor(int index, media::Filter* place) {
    Keep(media::BindDevice(media::DeviceCategory::AudioCompressor, index), place);
}

}  // namespace orv
