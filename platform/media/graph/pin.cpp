/*
 * Wraps GStreamer pads as counted pins and finds them on a filter by position, direction or
 * template. A pin either owns a pad or is a free input that holds just the element;
 * MakeRequestedInput turns the second kind into the first, and ReturnRequestedInput turns it back.
 * The device and the chosen format are kept as data on the element and the pad themselves, so
 * separate pins for one pad see the same values. DeliveredCaps takes the chosen format first, then
 * the device's formats, then what the pad answers.
 */
#include "platform/media/graph/pin.h"

#include "platform/media/formats/capture_order.h"
#include "platform/media/formats/media_type_caps.h"
#include "platform/media/graph/filter_impl.h"
#include "platform/media/graph/pin_impl.h"

namespace orv::media {
namespace {

const char kDeviceKey[] = "orv-device";
const char kFormatKey[] = "orv-chosen-format";

// Takes over the caller's reference to pad. Null passes through as a null handle, so a lookup can
// hand over its result unchecked.
Pin WrapPad(GstPad* pad) {
    if (pad == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<PinObject::Impl>();
    impl->pad = pad;
    return std::make_shared<PinObject>(std::move(impl));
}

bool IsRequestInput(const GstPadTemplate* padTemplate) {
    return GST_PAD_TEMPLATE_DIRECTION(padTemplate) == GST_PAD_SINK &&
           GST_PAD_TEMPLATE_PRESENCE(padTemplate) == GST_PAD_REQUEST;
}

// The element's first request input template whose caps meet caps (any one when caps is
// null); null when there is none.
GstPadTemplate* RequestInputTemplate(GstElement* element, const GstCaps* caps) {
    for (GList* item = gst_element_class_get_pad_template_list(GST_ELEMENT_GET_CLASS(element));
         item != nullptr; item = item->next) {
        auto* padTemplate = GST_PAD_TEMPLATE(item->data);
        if (IsRequestInput(padTemplate) &&
            (caps == nullptr || gst_caps_can_intersect(GST_PAD_TEMPLATE_CAPS(padTemplate), caps))) {
            return padTemplate;
        }
    }
    return nullptr;
}

Pin FreeInput(GstElement* element) {
    auto impl = std::make_unique<PinObject::Impl>();
    // The reference keeps the element alive as long as the pin. No pad is requested yet, so
    // looking up a free input leaves the filter unchanged.
    impl->requestFrom = GST_ELEMENT(gst_object_ref(element));
    return std::make_shared<PinObject>(std::move(impl));
}

}  // namespace

PinObject::Impl::~Impl() {
    // Dropping this reference does not take a requested pad off its element; ReturnRequestedInput
    // does that.
    if (pad != nullptr) {
        gst_object_unref(pad);
    }
    if (requestFrom != nullptr) {
        gst_object_unref(requestFrom);
    }
}

PinObject::PinObject(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PinObject::~PinObject() = default;

PinDirection PinObject::Direction() const {
    // A free input has no pad to ask, but it can only become an input.
    return impl_->pad == nullptr || GST_PAD_DIRECTION(impl_->pad) == GST_PAD_SINK
               ? PinDirection::Input
               : PinDirection::Output;
}

std::string PinObject::Name() const {
    return impl_->pad != nullptr ? GST_OBJECT_NAME(impl_->pad) : "";
}

std::vector<MediaType> PinObject::MediaTypes() const {
    if (impl_->pad == nullptr) {
        return {};
    }
    GstCaps* caps = OfferedCaps(impl_->pad);
    std::vector<MediaType> types = MediaTypesOf(caps);
    gst_caps_unref(caps);
    // Other pads keep the order of their caps.
    return IsCaptureOutput(impl_->pad) ? InCaptureOrder(std::move(types)) : types;
}

GstPad* PadOf(const Pin& pin) {
    return pin != nullptr ? pin->impl().pad : nullptr;
}

GstDevice* DeviceOfElement(GstElement* element) {
    return static_cast<GstDevice*>(g_object_get_data(G_OBJECT(element), kDeviceKey));
}

void SetDeviceOfElement(GstElement* element, GstDevice* device) {
    // The element gets a reference of its own, dropped when the element goes or another device is
    // set; the caller keeps the one it has.
    g_object_set_data_full(G_OBJECT(element), kDeviceKey, gst_object_ref(device), gst_object_unref);
}

bool IsCaptureOutput(GstPad* pad) {
    // This adds a reference to the element, or gives null for a pad that has no parent element, so
    // both outcomes are handled before returning.
    GstElement* element = gst_pad_get_parent_element(pad);
    const bool capture = element != nullptr && GST_PAD_DIRECTION(pad) == GST_PAD_SRC &&
                         DeviceOfElement(element) != nullptr;
    if (element != nullptr) {
        gst_object_unref(element);
    }
    return capture;
}

GstCaps* OfferedCaps(GstPad* pad) {
    GstElement* element = gst_pad_get_parent_element(pad);
    GstCaps* caps = nullptr;
    if (element != nullptr && GST_PAD_DIRECTION(pad) == GST_PAD_SRC) {
        GstDevice* device = DeviceOfElement(element);
        caps = device != nullptr ? gst_device_get_caps(device) : nullptr;
    }
    if (element != nullptr) {
        gst_object_unref(element);
    }
    // Reached for an input, an element without a device, or a device that gave no caps.
    if (caps == nullptr) {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    return caps != nullptr ? caps : gst_caps_new_empty();
}

GstCaps* DeliveredCaps(GstPad* pad) {
    GstCaps* chosen = ChosenFormat(pad);
    // The chosen format is borrowed from the pad, so it gets a reference here: the caller releases
    // the result the same way in both cases.
    return chosen != nullptr ? gst_caps_ref(chosen) : OfferedCaps(pad);
}

bool MakeRequestedInput(const Pin& pin, const GstCaps* caps) {
    // A pin that already has a pad is refused, so a second call cannot request another input and
    // lose the first.
    if (pin == nullptr || pin->impl().pad != nullptr || pin->impl().requestFrom == nullptr) {
        return false;
    }
    GstElement* element = pin->impl().requestFrom;
    GstPadTemplate* padTemplate = RequestInputTemplate(element, caps);
    GstPad* pad = padTemplate != nullptr
                      ? gst_element_request_pad(element, padTemplate, nullptr, nullptr)
                      : nullptr;
    // When the request failed this stores null, and the pin stays a free input that can be tried
    // again with other caps.
    pin->impl().pad = pad;
    return pad != nullptr;
}

void ReturnRequestedInput(const Pin& pin) {
    // The pin must hold both a pad and its element. The pad is released while the pin's own
    // reference still keeps it alive; that reference goes afterwards.
    GstPad* pad = pin->impl().pad;
    gst_element_release_request_pad(pin->impl().requestFrom, pad);
    gst_object_unref(pad);
    pin->impl().pad = nullptr;
}

GstCaps* ChosenFormat(GstPad* pad) {
    return static_cast<GstCaps*>(g_object_get_data(G_OBJECT(pad), kFormatKey));
}

void SetChosenFormat(GstPad* pad, GstCaps* caps) {
    // An earlier format is released when it is replaced; null caps clear the choice.
    g_object_set_data_full(G_OBJECT(pad), kFormatKey, caps,
                           reinterpret_cast<GDestroyNotify>(gst_caps_unref));
}

Pin GetPin(const Filter& filter, int position) {
    GstElement* element = ElementOf(filter);
    if (element == nullptr || position < 0) {
        return nullptr;
    }
    GstPad* found = nullptr;
    // Streaming threads may add or remove pads, so the list is read under the object lock and the
    // pad gets its reference before the lock is let go.
    GST_OBJECT_LOCK(element);
    GList* item = g_list_nth(GST_ELEMENT_PADS(element), static_cast<guint>(position));
    if (item != nullptr) {
        found = GST_PAD(gst_object_ref(item->data));
    }
    GST_OBJECT_UNLOCK(element);
    return WrapPad(found);
}

Pin GetPinOfDirection(const Filter& filter, PinDirection direction, int position) {
    GstElement* element = ElementOf(filter);
    if (element == nullptr || position < 0) {
        return nullptr;
    }
    const GstPadDirection wanted = direction == PinDirection::Input ? GST_PAD_SINK : GST_PAD_SRC;
    GstPad* found = nullptr;
    int count = 0;
    GST_OBJECT_LOCK(element);
    for (GList* item = GST_ELEMENT_PADS(element); item != nullptr && found == nullptr;
         item = item->next) {
        // The count moves on only for pads of the wanted direction. With pads sink, src, src and
        // output position 1, the first src is compared as 0 and the second as 1, which matches.
        if (GST_PAD_DIRECTION(item->data) == wanted && count++ == position) {
            found = GST_PAD(gst_object_ref(item->data));
        }
    }
    GST_OBJECT_UNLOCK(element);
    if (found != nullptr) {
        return WrapPad(found);
    }
    // After a failed search count is the number of existing inputs. With two of them, position 2
    // gives the free input and position 3 gives null.
    const bool freeInput = direction == PinDirection::Input && position == count &&
                           RequestInputTemplate(element, nullptr) != nullptr;
    return freeInput ? FreeInput(element) : nullptr;
}

Pin RequestPin(const Filter& filter, const std::string& templateName) {
    GstElement* element = ElementOf(filter);
    if (element == nullptr) {
        return nullptr;
    }
    GstPadTemplate* padTemplate =
        gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(element), templateName.c_str());
    // Templates of pads that exist without a request are refused, even when the name matches.
    if (padTemplate == nullptr || GST_PAD_TEMPLATE_PRESENCE(padTemplate) != GST_PAD_REQUEST) {
        return nullptr;
    }
    return WrapPad(gst_element_request_pad(element, padTemplate, nullptr, nullptr));
}

}  // namespace orv::media
