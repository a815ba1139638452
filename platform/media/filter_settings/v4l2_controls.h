// The user controls of a V4L2 device (VIDIOC_QUERYCTRL, VIDIOC_QUERYMENU, VIDIOC_G_CTRL,
// VIDIOC_S_CTRL). Plain C++: the device is reached through an ioctl function, so a test can
// stand in for a driver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/filter_settings/filter_settings.h"

namespace orv::media {

// ioctl(2) on an open device: 0 on success, -1 on failure.
using DeviceIoctl = std::function<int(unsigned long request, void* argument)>;

// The device's integer, boolean, menu and button controls, in the driver's order; disabled
// and read-only controls, write-only ones that are no buttons, control classes and kinds
// that VIDIOC_G_CTRL cannot read (64-bit, text, arrays) are left out. Inactive controls are
// listed: FilterSettings::Active tells which they are at the time.
std::vector<Setting> ListV4l2Controls(const DeviceIoctl& ioctl);

// Settings over a device's controls. ioctl must stay usable for the object's life; owner keeps
// whatever it needs alive (the device node, the filter) and is released last.
std::unique_ptr<FilterSettings> OpenV4l2Settings(std::string filterName, DeviceIoctl ioctl,
                                                 std::shared_ptr<void> owner);

// The settings of the V4L2 device node at path (opened for this object, closed with it);
// null when the path is no V4L2 device or it has no controls. owner as above.
std::unique_ptr<FilterSettings> OpenV4l2Node(const std::string& path, std::string filterName,
                                             std::shared_ptr<void> owner);

}  // namespace orv::media
