// Pins: the connection points of a filter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/formats/media_type.h"
#include "platform/media/graph/handles.h"

namespace orv::media {

enum class PinDirection { Input, Output };

class PinObject {
  public:
    struct Impl;
    explicit PinObject(std::unique_ptr<Impl> impl);
    ~PinObject();
    PinObject(const PinObject&) = delete;
    PinObject& operator=(const PinObject&) = delete;

    PinDirection Direction() const;
    // The pin's name ("src", "video_0"); empty for a free input not yet connected.
    std::string Name() const;
    // The formats the pin offers, in its own order: a capture device's output lists every
    // format and size the device offers (one type per size and format, each at its highest
    // frame rate; a sound device's formats fixed), in the platform's capture order
    // (formats/capture_order.h). None for a free input not yet connected.
    std::vector<MediaType> MediaTypes() const;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// The pin at position (counted from 0) among the pins the filter has now, in the filter's own
// order (inputs before outputs for a filter with both); null when there is none.
Pin GetPin(const Filter& filter, int position);

// The pin at position (counted from 0) among the filter's pins of the direction. For a filter
// whose inputs are made on request (a multiplexer), the input just past the existing ones is a
// free input: it becomes a real input of the fitting kind (video or audio) when it is
// connected, as a multiplexer offers one more input after each connection. Null when there
// is no such pin.
Pin GetPinOfDirection(const Filter& filter, PinDirection direction, int position);

// A new pin from one of the filter's request templates (e.g. "video_%u" and "audio_%u" of the
// AVI multiplexer); null when the filter has no such template.
Pin RequestPin(const Filter& filter, const std::string& templateName);

}  // namespace orv::media
