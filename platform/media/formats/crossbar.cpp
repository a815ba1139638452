/*
 * Lists the inputs of a V4L2 capture device, classifies each by type and name, and switches
 * between them. The constructor enumerates the inputs and keeps the descriptor only when there are
 * at least two to choose from; a valid fd_ is what marks the crossbar as open for the other
 * methods. An input's position in inputs_ is also its V4L2 index, so Route can hand the pin number
 * straight to the driver.
 */
#include "platform/media/formats/crossbar.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv::media {
namespace {

bool NameHas(const std::string& name, const char* part) {
    return strcasestr(name.c_str(), part) != nullptr;
}

int RetryingIoctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        // A signal can interrupt the call before it completes, so EINTR means try again and is not
        // taken as the device's answer.
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

PhysicalConnector ConnectorOfInput(uint32_t inputType, const std::string& name) {
    // The tuner type wins over the name, while the name wins over the camera type: a camera-type
    // input called "Composite1" is Composite.
    if (inputType == V4L2_INPUT_TYPE_TUNER) {
        return PhysicalConnector::Tuner;
    }
    if (NameHas(name, "composite") || NameHas(name, "cvbs")) {
        return PhysicalConnector::Composite;
    }
    if (NameHas(name, "s-video") || NameHas(name, "svideo")) {
        return PhysicalConnector::SVideo;
    }
    return inputType == V4L2_INPUT_TYPE_CAMERA ? PhysicalConnector::Camera
                                               : PhysicalConnector::Other;
}

std::vector<int> CompositeInputsToRoute(const std::vector<PhysicalConnector>& inputs) {
    std::vector<int> route;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] == PhysicalConnector::Composite) {
            route.push_back(static_cast<int>(i));
        }
    }
    return route;
}

Crossbar::Crossbar(const std::string& devicePath) {
    if (devicePath.empty()) {
        return;
    }
    const int fd = open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    for (uint32_t index = 0;; ++index) {
        v4l2_input input;
        std::memset(&input, 0, sizeof input);
        input.index = index;
        // The driver refuses the first index past its last input, which ends the enumeration.
        if (RetryingIoctl(fd, VIDIOC_ENUMINPUT, &input) < 0) {
            break;
        }
        inputs_.push_back(ConnectorOfInput(input.type, reinterpret_cast<const char*>(input.name)));
    }
    // Clearing the list makes GetPinCounts report 0 and 0. The descriptor is closed here because
    // fd_ is still -1 and the destructor would not close it.
    if (inputs_.size() < 2) {
        inputs_.clear();
        close(fd);
        return;
    }
    fd_ = fd;
}

Crossbar::~Crossbar() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void Crossbar::GetPinCounts(int* outputs, int* inputs) const {
    *outputs = IsOpen() ? 1 : 0;
    *inputs = static_cast<int>(inputs_.size());
}

PhysicalConnector Crossbar::InputConnector(int input) const {
    return input >= 0 && static_cast<size_t>(input) < inputs_.size()
               ? inputs_[static_cast<size_t>(input)]
               : PhysicalConnector::Other;
}

bool Crossbar::Route(int output, int input) {
    if (!IsOpen() || output != 0 || input < 0 || static_cast<size_t>(input) >= inputs_.size()) {
        return false;
    }
    // VIDIOC_S_INPUT takes the input number through a pointer to int.
    int index = input;
    return RetryingIoctl(fd_, VIDIOC_S_INPUT, &index) == 0;
}

}  // namespace orv::media
