// Inside of a Filter, for the layer's own sources only (it includes GStreamer).
#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

#include "platform/media/grabber/sample_grabber.h"
#include "platform/media/graph/filter.h"

namespace orv::media {

struct FilterObject::Impl {
    // One reference, owned; sunk on creation so that a graph holding it adds its own.
    GstElement* element = nullptr;
    std::string devicePath;
    std::string friendlyName;
    // For a compressor bound from the catalogue: the name its kept settings go under.
    std::string keptSettingsKey;
    // Set for the sample grabber only.
    std::shared_ptr<SampleGrabber::State> grabber;

    ~Impl();
};

// Wraps a newly made element (floating or not); null when element is null.
Filter WrapElement(GstElement* element);

// The element of a filter, or null for a null handle. No reference is added.
GstElement* ElementOf(const Filter& filter);

}  // namespace orv::media
