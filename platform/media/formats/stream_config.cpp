/*
 * Picks a capture pin's format by way of GStreamer caps. The choice is kept with the pad, not in
 * this object, so reading it back looks there first and selects the first offered type when
 * nothing is chosen.
 */
#include "platform/media/formats/stream_config.h"

#include <vector>

#include "platform/media/formats/media_type_caps.h"
#include "platform/media/graph/pin_impl.h"

namespace orv::media {

bool StreamConfig::SetFormat(const MediaType& type) {
    GstPad* pad = PadOf(pin_);
    GstCaps* wanted = CapsOf(type);
    GstCaps* offered = OfferedCaps(pad);
    // "Any" is what CapsOf gives for an unknown type, so it is refused before the subset test. A
    // 640x480 type passes against an offered range that contains that size.
    const bool offeredFormat = !gst_caps_is_any(wanted) && gst_caps_is_subset(wanted, offered);
    gst_caps_unref(offered);
    if (!offeredFormat) {
        gst_caps_unref(wanted);
        return false;
    }
    SetChosenFormat(pad, wanted);
    return true;
}

bool StreamConfig::GetFormat(MediaType* type) {
    GstPad* pad = PadOf(pin_);
    GstCaps* chosen = ChosenFormat(pad);
    if (chosen != nullptr) {
        std::vector<MediaType> types = MediaTypesOf(chosen);
        if (types.empty()) {
            return false;
        }
        *type = types.front();
        return true;
    }
    // Going through SetFormat records the default, so the next call finds it as chosen.
    std::vector<MediaType> offered = pin_->MediaTypes();
    if (offered.empty() || !SetFormat(offered.front())) {
        return false;
    }
    *type = offered.front();
    return true;
}

std::shared_ptr<StreamConfig> QueryStreamConfig(const Pin& pin) {
    GstPad* pad = PadOf(pin);
    if (pad == nullptr || GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
        return nullptr;
    }
    GstElement* element = gst_pad_get_parent_element(pad);
    // The parent's reference is held until the lookup is done.
    const bool device = element != nullptr && DeviceOfElement(element) != nullptr;
    if (element != nullptr) {
        gst_object_unref(element);
    }
    return device ? std::make_shared<StreamConfig>(pin) : nullptr;
}

}  // namespace orv::media
