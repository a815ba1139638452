// Entry points of the media layer: initialisation, the device and codec catalogue, and binding
// a listed member to a new filter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/graph/filter.h"

namespace orv::media {

// Initialises the media framework for this process. Any thread, any number of times: only the
// first call does the work. Every other function of the layer expects it to have run.
void Initialize();

enum class DeviceCategory { VideoInput, AudioInput, VideoCompressor, AudioCompressor };

// A listed device or encoder, held for as long as a handle to it lives (any thread may drop
// it). A device that has gone since it was listed is still held, and binding it makes a
// source that fails as the device's own source fails when its device goes.
struct Member;
using MemberHandle = std::shared_ptr<const Member>;

// One member of a category as the system lists it.
struct DeviceDescription {
    std::string friendlyName;  // the device's display name or the encoder's long name
    std::string devicePath;    // the device node ("device.path" / "api.v4l2.path"); may be empty
    MemberHandle member;       // what BindMember binds; never null in a listing
};

// The members of a category in a stable order: devices as the system's device monitor
// returns them; compressors by rank (highest first), then by name. Compressors are the
// encoders whose output the AVI multiplexer accepts and that work on this platform. A category
// that cannot be listed gives an empty list.
std::vector<DeviceDescription> ListDevices(DeviceCategory category);

// A new filter for the member at position index of a new ListDevices(category), counted in
// the same order; every call makes an independent filter. Null when index is negative or at
// or past the end, or when the member cannot be made. Meant for compressors, whose order is
// stable; devices come and go between two listings, so a device is bound by its handle.
Filter BindDevice(DeviceCategory category, int index);

// A new filter for a listed member; every call makes an independent filter. Null for a null
// handle or a member that cannot be made.
Filter BindMember(const MemberHandle& member);

// Whether two handles hold the same listed object: the system lists a device that stays
// plugged in as the same object, and one that was unplugged and plugged back in as a new one.
// False when either is null.
bool SameMember(const MemberHandle& a, const MemberHandle& b);

}  // namespace orv::media
