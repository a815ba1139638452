// The device and codec catalogue over GstDeviceMonitor and the element-factory registry.
#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/media/avi/encoder_mends.h"
#include "platform/media/devices/watched_devices.h"
#include "platform/media/filter_settings/kept_settings.h"
#include "platform/media/graph/filter_impl.h"
#include "platform/media/graph/pin_impl.h"
#include "platform/media/media.h"
#include "platform/media/sound/sound_placer.h"

namespace orv::media {

// One reference held on a device or on an encoder factory (the other is null).
struct Member {
    // Declaring the copy constructor suppresses the implicit default one, which make_shared needs
    // in HoldDevice and HoldFactory.
    Member() = default;
    // A copy would drop the same reference a second time in its destructor, so a member is shared
    // through its handle instead.
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    ~Member() {
        // gst_clear_object passes over a null pointer, so both lines run whichever of the two is
        // held.
        gst_clear_object(&device);
        gst_clear_object(&factory);
    }
    GstDevice* device = nullptr;
    GstElementFactory* factory = nullptr;
};

namespace {

// Encoders whose output the multiplexer accepts on paper but which fail on this platform: the
// MPEG-1/2 encoders refuse every frame rate, the OMX ones never negotiate, DV takes only two
// frame sizes and H.263 only CIF sizes (MPEG-4's broken times are mended, encoder_mends.h). The
// PNG files of pngenc play darker with every frame in players built on libavcodec (ffmpeg,
// mpv, VLC), although each frame is right; avenc_png writes PNG video that plays correctly.
constexpr const char* kBrokenEncoders[] = {"avenc_mpeg1video", "avenc_mpeg2video", "avenc_dvvideo",
                                           "avenc_h263", "pngenc"};

// Matches the listed names exactly, then any name that ends in "_omx".
bool IsBrokenEncoder(const char* name) {
    for (const char* broken : kBrokenEncoders) {
        if (std::strcmp(name, broken) == 0) {
            return true;
        }
    }
    const size_t length = std::strlen(name);
    // The length test comes first: for a name of three letters, name + length - 4 would point
    // before its start.
    return length >= 4 && std::strcmp(name + length - 4, "_omx") == 0;
}

using Members = std::vector<MemberHandle>;

// Takes over the caller's reference without adding one; the member's destructor drops it.
MemberHandle HoldDevice(GstDevice* device) {
    auto member = std::make_shared<Member>();
    member->device = device;
    return member;
}

// Takes over a reference too, so a caller that only borrows the factory must add one first, as
// ListEncoders does.
MemberHandle HoldFactory(GstElementFactory* factory) {
    auto member = std::make_shared<Member>();
    member->factory = factory;
    return member;
}

void ListInputDevices(const char* deviceClass, Members* members) {
    // An empty list from a running watch is still an answer and ends the listing here; only
    // nullopt leads to the probe below.
    if (std::optional<std::vector<GstDevice*>> watched = WatchedDevices(deviceClass)) {
        for (GstDevice* device : *watched) {
            members->push_back(HoldDevice(device));  // the reference moves into the member
        }
        return;
    }
    // This monitor is never started, so asking for its devices probes the providers once, on this
    // thread.
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item != nullptr; item = item->next) {
        // The list's references move into the members.
        members->push_back(HoldDevice(GST_DEVICE(item->data)));
    }
    // Frees the list's nodes alone, since the devices now belong to the members.
    g_list_free(devices);
    gst_object_unref(monitor);
}

// The caps of the multiplexer's request sink template for the stream kind ("video_%u" or
// "audio_%u"); null when the multiplexer is missing. The caller unrefs.
GstCaps* MuxerInputCaps(const char* templateName) {
    GstElementFactory* muxer = gst_element_factory_find("avimux");
    if (muxer == nullptr) {
        return nullptr;
    }
    GstCaps* caps = nullptr;
    for (const GList* item = gst_element_factory_get_static_pad_templates(muxer); item != nullptr;
         item = item->next) {
        auto* pad = static_cast<GstStaticPadTemplate*>(item->data);
        if (std::strcmp(pad->name_template, templateName) == 0) {
            // gst_static_caps_get gives a reference of its own, so the caps outlast the release of
            // the factory below.
            caps = gst_static_caps_get(&pad->static_caps);
        }
    }
    gst_object_unref(muxer);
    return caps;
}

// Puts the higher rank first and settles equal ranks by name, so that an index means the same
// encoder whatever order the registry lists them in. For example, rank 256 comes before 128, and
// at equal rank "jpegenc" comes before "theoraenc". Both members must hold a factory.
bool ByRankThenName(const MemberHandle& a, const MemberHandle& b) {
    const guint rankA = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(a->factory));
    const guint rankB = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(b->factory));
    if (rankA != rankB) {
        return rankA > rankB;
    }
    return std::strcmp(GST_OBJECT_NAME(a->factory), GST_OBJECT_NAME(b->factory)) < 0;
}

// Keeps the encoders that can give at least one format the multiplexer takes on this kind of
// stream. Without the multiplexer nothing is added, so the category is empty.
void ListEncoders(GstElementFactoryListType type, const char* muxerTemplate, Members* members) {
    GstCaps* accepted = MuxerInputCaps(muxerTemplate);
    if (accepted == nullptr) {
        return;
    }
    // The lowest rank as the limit lets in encoders that automatic plugging would pass over.
    GList* factories = gst_element_factory_list_get_elements(type, GST_RANK_NONE);
    for (GList* item = factories; item != nullptr; item = item->next) {
        auto* factory = GST_ELEMENT_FACTORY(item->data);
        if (!IsBrokenEncoder(GST_OBJECT_NAME(factory)) &&
            gst_element_factory_can_src_any_caps(factory, accepted)) {
            // The list drops its own references when it is freed below, so the member needs
            // another one.
            members->push_back(HoldFactory(GST_ELEMENT_FACTORY(gst_object_ref(factory))));
        }
    }
    gst_plugin_feature_list_free(factories);
    gst_caps_unref(accepted);
    std::stable_sort(members->begin(), members->end(), ByRankThenName);
}

// Appends the category's members in the order that ListDevices shows and BindDevice counts by; the
// two must go on sharing this function, or an index would pick another entry than the one shown.
void ListMembers(DeviceCategory category, Members* members) {
    switch (category) {
        case DeviceCategory::VideoInput:
            ListInputDevices("Video/Source", members);
            break;
        case DeviceCategory::AudioInput:
            ListInputDevices("Audio/Source", members);
            break;
        case DeviceCategory::VideoCompressor:
            ListEncoders(GST_ELEMENT_FACTORY_TYPE_VIDEO_ENCODER, "video_%u", members);
            break;
        case DeviceCategory::AudioCompressor:
            ListEncoders(GST_ELEMENT_FACTORY_TYPE_AUDIO_ENCODER, "audio_%u", members);
            break;
    }
}

// Gives the first non-empty path among the keys, with "device.path" ahead of "api.v4l2.path", or
// an empty string when the device reports neither.
std::string DevicePathOf(GstDevice* device) {
    GstStructure* properties = gst_device_get_properties(device);
    if (properties == nullptr) {
        return "";
    }
    std::string path;
    for (const char* key : {"device.path", "api.v4l2.path"}) {
        const gchar* value = gst_structure_get_string(properties, key);
        if (value != nullptr && path.empty()) {
            // The text belongs to the structure, so it is copied before the structure is freed.
            path = value;
        }
    }
    gst_structure_free(properties);
    return path;
}

// Names a member for display. An encoder has no device path, and the empty path later makes
// FilterSettings::Open go straight to the element's properties.
DeviceDescription Describe(const MemberHandle& handle) {
    const Member& member = *handle;
    DeviceDescription description;
    if (member.device != nullptr) {
        gchar* name = gst_device_get_display_name(member.device);
        // The display name is a copy to be freed here, whereas the encoder's long name below
        // belongs to its factory and must not be. Either may be null, which a std::string cannot
        // be assigned from.
        description.friendlyName = name != nullptr ? name : "";
        g_free(name);
        description.devicePath = DevicePathOf(member.device);
    } else {
        const gchar* name =
            gst_element_factory_get_metadata(member.factory, GST_ELEMENT_METADATA_LONGNAME);
        description.friendlyName = name != nullptr ? name : "";
    }
    // The handle keeps the device or factory alive, so BindMember can use this entry after the
    // list itself is gone.
    description.member = handle;
    return description;
}

// A new compressor with the settings the user gave this compressor before.
Filter MakeCompressor(GstElementFactory* factory) {
    Filter filter = WrapElement(gst_element_factory_create(factory, nullptr));
    if (filter != nullptr) {
        // ElementProperties::Write keeps changes under this same key, which is how a setting
        // written on one filter reaches the next one made from the factory.
        filter->impl().keptSettingsKey = GST_OBJECT_NAME(factory);
        ApplyKeptSettings(filter->impl().keptSettingsKey, filter->impl().element);
        // Comes last, so the mending meets the element with the kept settings already on it.
        MendEncoder(filter->impl().element);
    }
    return filter;
}

// Makes a new element at each call, so binding one member twice gives two separate filters. Null
// when no element could be made.
Filter MakeFilter(const MemberHandle& handle) {
    const Member& member = *handle;
    Filter filter;
    if (member.factory != nullptr) {
        filter = MakeCompressor(member.factory);
    } else {
        filter = WrapElement(gst_device_create_element(member.device, nullptr));
        if (filter != nullptr) {
            SetDeviceOfElement(filter->impl().element, member.device);
            StampBySampleCount(filter->impl().element);
        }
    }
    if (filter != nullptr) {
        // Both kinds of filter get the very names that the listing shows for the member.
        DeviceDescription description = Describe(handle);
        filter->impl().friendlyName = std::move(description.friendlyName);
        filter->impl().devicePath = std::move(description.devicePath);
    }
    return filter;
}

}  // namespace

// Threads that call this together all wait until the one initialisation has ended, and later calls
// do nothing. It must come before the listing and binding functions, which do not call it
// themselves.
void Initialize() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::vector<DeviceDescription> ListDevices(DeviceCategory category) {
    Members members;
    ListMembers(category, &members);
    std::vector<DeviceDescription> descriptions;
    descriptions.reserve(members.size());
    for (const MemberHandle& member : members) {
        descriptions.push_back(Describe(member));
    }
    return descriptions;
}

// Lists the category afresh, so index counts the members present now, not those of an earlier
// ListDevices. With two members, 0 and 1 bind while -1 and 2 give null.
Filter BindDevice(DeviceCategory category, int index) {
    if (index < 0) {
        return nullptr;
    }
    Members members;
    ListMembers(category, &members);
    if (static_cast<size_t>(index) >= members.size()) {
        return nullptr;
    }
    return MakeFilter(members[static_cast<size_t>(index)]);
}

// Works from the reference the handle holds, with no new listing, so devices that come or go
// cannot shift the choice.
Filter BindMember(const MemberHandle& member) {
    return member != nullptr ? MakeFilter(member) : nullptr;
}

// Compares what the members hold, not the handles, because each listing wraps its entries in new
// members. Two null handles do not count as the same.
bool SameMember(const MemberHandle& a, const MemberHandle& b) {
    return a != nullptr && b != nullptr && a->device == b->device && a->factory == b->factory;
}

}  // namespace orv::media
