// Stream configuration of a capture device's output pin: which of its offered formats it
// delivers.
#pragma once

#include <memory>

#include "platform/media/formats/media_type.h"
#include "platform/media/graph/handles.h"

namespace orv::media {

class StreamConfig {
  public:
    explicit StreamConfig(Pin pin) : pin_(std::move(pin)) {}

    // Chooses one of the pin's offered formats (PinObject::MediaTypes); the pin then delivers
    // exactly it once connected. False, changing nothing, for a format the pin does not offer.
    // Takes effect when the pin is connected after the call.
    bool SetFormat(const MediaType& type);
    // The chosen format; without one, the device's current format (the first of the pin's
    // offered formats, in its order),
    // which from then on counts as chosen, so that the answer stays true. False when the pin
    // offers no format.
    bool GetFormat(MediaType* type);

  private:
    Pin pin_;
};

// The stream configuration of a capture device's output pin; null for any other pin.
std::shared_ptr<StreamConfig> QueryStreamConfig(const Pin& pin);

}  // namespace orv::media
