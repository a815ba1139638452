/*
 * Wraps GStreamer pads as counted pins and finds them by position or by request template. Pins
 * made here come from WrapPad, which gives each one a pad it owns, so their methods use the pad
 * without checking it. The device and the chosen format are stored on the element and the pad, not
 * in the pin, and OfferedCaps prefers the device's formats to the pad's own answer.
 */
#include "platform/media/pin.h"

#include "platform/media/filter_impl.h"
#include "platform/media/media_type_caps.h"
#include "platform/media/pin_impl.h"

namespace orv::media {
namespace {

const char kDeviceKey[] = "orv-device";
const char kFormatKey[] = "orv-chosen-format";

Pin WrapPad(GstPad* pad) {
    if (pad == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<PinObject::Impl>();
    // The pin takes over the caller's reference and drops it in its destructor.
    impl->pad = pad;
    return std::make_shared<PinObject>(std::move(impl));
}

}  // namespace

PinObject::Impl::~Impl() {
    gst_object_unref(pad);
}

PinObject::PinObject(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PinObject::~PinObject() = default;

PinDirection PinObject::Direction() const {
    return GST_PAD_DIRECTION(impl_->pad) == GST_PAD_SINK ? PinDirection::Input
                                                         : PinDirection::Output;
}

std::string PinObject::Name() const {
    return GST_OBJECT_NAME(impl_->pad);
}

std::vector<MediaType> PinObject::MediaTypes() const {
    GstCaps* caps = OfferedCaps(impl_->pad);
    std::vector<MediaType> types = MediaTypesOf(caps);
    // OfferedCaps hands over a reference on every path, so it is released here.
    gst_caps_unref(caps);
    return types;
}

GstPad* PadOf(const Pin& pin) {
    return pin != nullptr ? pin->impl().pad : nullptr;
}

GstDevice* DeviceOfElement(GstElement* element) {
    return static_cast<GstDevice*>(g_object_get_data(G_OBJECT(element), kDeviceKey));
}

void SetDeviceOfElement(GstElement* element, GstDevice* device) {
    // The element holds its own reference to the device until it is replaced or the element goes.
    g_object_set_data_full(G_OBJECT(element), kDeviceKey, gst_object_ref(device), gst_object_unref);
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
    // No device, or no caps from it: the pad is asked instead.
    if (caps == nullptr) {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    return caps != nullptr ? caps : gst_caps_new_empty();
}

GstCaps* ChosenFormat(GstPad* pad) {
    return static_cast<GstCaps*>(g_object_get_data(G_OBJECT(pad), kFormatKey));
}

void SetChosenFormat(GstPad* pad, GstCaps* caps) {
    // The pad now owns caps and releases them when another format is set or the pad goes.
    g_object_set_data_full(G_OBJECT(pad), kFormatKey, caps,
                           reinterpret_cast<GDestroyNotify>(gst_caps_unref));
}

Pin GetPin(const Filter& filter, int position) {
    GstElement* element = ElementOf(filter);
    if (element == nullptr || position < 0) {
        return nullptr;
    }
    GstPad* found = nullptr;
    // The lock keeps the pad list still while it is walked; the reference keeps the pad alive
    // after unlocking.
    GST_OBJECT_LOCK(element);
    GList* item = g_list_nth(GST_ELEMENT_PADS(element), static_cast<guint>(position));
    if (item != nullptr) {
        found = GST_PAD(gst_object_ref(item->data));
    }
    GST_OBJECT_UNLOCK(element);
    return WrapPad(found);
}

Pin RequestPin(const Filter& filter, const std::string& templateName) {
    GstElement* element = ElementOf(filter);
    if (element == nullptr) {
        return nullptr;
    }
    GstPadTemplate* padTemplate =
        gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(element), templateName.c_str());
    if (padTemplate == nullptr || GST_PAD_TEMPLATE_PRESENCE(padTemplate) != GST_PAD_REQUEST) {
        return nullptr;
    }
    return WrapPad(gst_element_request_pad(element, padTemplate, nullptr, nullptr));
}

}  // namespace orv::media
