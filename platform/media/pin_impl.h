// Inside of a Pin, for the layer's own sources only.
#pragma once

#include <gst/gst.h>

#include "platform/media/pin.h"

namespace orv::media {

struct PinObject::Impl {
    GstPad* pad = nullptr;  // one reference, owned
    ~Impl();
};

// Null for a null handle. No reference is added.
GstPad* PadOf(const Pin& pin);

// The device a capture filter's element was bound from, or null (no reference added).
GstDevice* DeviceOfElement(GstElement* element);
void SetDeviceOfElement(GstElement* element, GstDevice* device);

// The formats an output pad can deliver: the device's offered formats for a capture device,
// else what the pad answers. New reference, never null.
GstCaps* OfferedCaps(GstPad* pad);

// The format chosen for a capture output pad (SetFormat), or null (no reference added).
GstCaps* ChosenFormat(GstPad* pad);
void SetChosenFormat(GstPad* pad, GstCaps* caps);  // takes the reference

}  // namespace orv::media
