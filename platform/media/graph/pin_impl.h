// Inside of a Pin, for the layer's own sources only.
#pragma once

#include <gst/gst.h>

#include "platform/media/graph/pin.h"

namespace orv::media {

struct PinObject::Impl {
    GstPad* pad = nullptr;  // one reference, owned; null for a free input not yet made
    // For a free input: the filter's element that makes it on request (one reference).
    GstElement* requestFrom = nullptr;
    ~Impl();
};

// Null for a null handle and for a free input not yet made. No reference is added.
GstPad* PadOf(const Pin& pin);

// Makes a free input real: requests the filter's input whose kind accepts the caps. False
// when the pin is no free input or no kind fits.
bool MakeRequestedInput(const Pin& pin, const GstCaps* caps);
// Gives a pin that MakeRequestedInput made back to its filter; it is a free input again.
void ReturnRequestedInput(const Pin& pin);

// The device a capture filter's element was bound from, or null (no reference added).
GstDevice* DeviceOfElement(GstElement* element);
void SetDeviceOfElement(GstElement* element, GstDevice* device);

// Whether the pad is the output of a capture device's element.
bool IsCaptureOutput(GstPad* pad);

// The formats an output pad can deliver: the device's offered formats for a capture device,
// else what the pad answers. New reference, never null.
GstCaps* OfferedCaps(GstPad* pad);

// What an output pad will deliver: its chosen format, else its offered formats. New reference.
GstCaps* DeliveredCaps(GstPad* pad);

// The format chosen for a capture output pad (SetFormat), or null (no reference added).
GstCaps* ChosenFormat(GstPad* pad);
void SetChosenFormat(GstPad* pad, GstCaps* caps);  // takes the reference

}  // namespace orv::media
