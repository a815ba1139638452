// Entry points of the media layer: initialisation, the device and codec catalogue, and binding
// a catalogue position to a new filter.
#pragma once

#include <string>
#include <vector>

#include "platform/media/graph/filter.h"

namespace orv::media {

// Initialises the media framework for this process. Any thread, any number of times: only the
// first call does the work. Every other function of the layer expects it to have run.
void Initialize();

enum class DeviceCategory { VideoInput, AudioInput, VideoCompressor, AudioCompressor };

// One member of a category as the system lists it.
struct DeviceDescription {
    std::string friendlyName;  // the device's display name or the encoder's long name
    std::string devicePath;    // the device node ("device.path" / "api.v4l2.path"); may be empty
};

// The members of a category in a stable order: devices as the system's device monitor
// returns them; compressors by rank (highest first), then by name. Compressors are the
// encoders whose output the AVI multiplexer accepts and that work on this platform. A category
// that cannot be listed gives an empty list.
std::vector<DeviceDescription> ListDevices(DeviceCategory category);

// A new filter for the member at position index of ListDevices(category), counted in the same
// order; every call makes an independent filter. Null when index is negative or at or past
// the end, or when the member cannot be made.
Filter BindDevice(DeviceCategory category, int index);

}  // namespace orv::media
