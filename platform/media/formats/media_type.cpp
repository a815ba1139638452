/*
 * Converts GStreamer caps to media types and back. MediaTypesOf expands each caps structure: audio
 * becomes one fixed format, video becomes one type per frame size at its highest frame rate, and a
 * structure without usable sizes becomes a single type without a size. Types made from caps carry
 * their serialised structure in detail, which CapsOf parses first to get the same format back.
 * Types without it, such as those from VideoType, are rebuilt from the subtype table.
 */
#include "platform/media/formats/media_type.h"

#include <gst/video/video.h>

#include <cstring>

#include "platform/media/formats/frame_size_ranges.h"
#include "platform/media/formats/media_type_caps.h"

namespace orv::media {
namespace {

// One row serves both directions: SubtypeOf searches it by caps name and format, CapsOf by
// subtype.
struct SubtypeName {
    const char* subtype;
    const char* mediaName;    // the caps structure's name
    const char* videoFormat;  // its "format" field, or null
};

constexpr SubtypeName kSubtypeNames[] = {
    {kSubtypeRgb32, "video/x-raw", "BGRx"}, {kSubtypeRgb24, "video/x-raw", "BGR"},
    {kSubtypeRgba, "video/x-raw", "RGBA"},  {kSubtypeYuy2, "video/x-raw", "YUY2"},
    {kSubtypeMjpg, "image/jpeg", nullptr},
};

std::string SubtypeOf(const GstStructure* structure) {
    const char* name = gst_structure_get_name(structure);
    const char* format = gst_structure_get_string(structure, "format");
    for (const SubtypeName& entry : kSubtypeNames) {
        if (std::strcmp(name, entry.mediaName) == 0 &&
            (entry.videoFormat == nullptr ||
             (format != nullptr && std::strcmp(format, entry.videoFormat) == 0))) {
            return entry.subtype;
        }
    }
    // Formats outside the table keep GStreamer's own name, such as "NV12", or the structure's name
    // when there is no format string. A format field holding a list is not a string, so it also
    // ends up with the structure's name.
    return format != nullptr ? format : name;
}

MajorType MajorTypeOf(const GstStructure* structure) {
    const char* name = gst_structure_get_name(structure);
    // The "image/" prefix counts as video because motion JPEG travels as image/jpeg.
    if (g_str_has_prefix(name, "video/") || g_str_has_prefix(name, "image/")) {
        return MajorType::Video;
    }
    return g_str_has_prefix(name, "audio/") ? MajorType::Audio : MajorType::Unknown;
}

// The fixed values a field holds: itself, or each member of a list. Ranges give none.
std::vector<int> FixedValues(const GstStructure* structure, const char* field) {
    const GValue* value = gst_structure_get_value(structure, field);
    std::vector<int> values;
    if (value == nullptr) {
        return values;
    }
    if (G_VALUE_HOLDS_INT(value)) {
        values.push_back(g_value_get_int(value));
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* member = gst_value_list_get_value(value, i);
            // A list may hold members of other types, such as ranges; those are passed over.
            if (G_VALUE_HOLDS_INT(member)) {
                values.push_back(g_value_get_int(member));
            }
        }
    }
    return values;
}

// The field as a range of whole numbers (minimum, maximum, step); false for anything else.
bool IntRange(const GstStructure* structure, const char* field, int* minimum, int* maximum,
              int* step) {
    const GValue* value = gst_structure_get_value(structure, field);
    if (value == nullptr || !GST_VALUE_HOLDS_INT_RANGE(value)) {
        return false;
    }
    *minimum = gst_value_get_int_range_min(value);
    *maximum = gst_value_get_int_range_max(value);
    *step = gst_value_get_int_range_step(value);
    return true;
}

// The sizes a structure with a range of widths and heights offers (frame_size_ranges.h);
// none when its sizes are no ranges.
std::vector<FrameSize> SizesOfRanges(const GstStructure* structure) {
    SizeRange range;
    // Both dimensions must be ranges. A single fixed number is not a range, so a fixed width
    // beside a range of heights gives no sizes.
    if (!IntRange(structure, "width", &range.minWidth, &range.maxWidth, &range.widthStep) ||
        !IntRange(structure, "height", &range.minHeight, &range.maxHeight, &range.heightStep)) {
        return {};
    }
    return SizesWithin(range);
}

int32_t SampleSizeOf(const GstStructure* structure) {
    // The new caps take ownership of the structure they are given, so they get a copy; the unref
    // below releases both.
    GstCaps* caps = gst_caps_new_full(gst_structure_copy(structure), nullptr);
    GstVideoInfo info;
    int32_t size = 0;
    // Video info can only be read from fixed caps. A structure that still leaves a choice open
    // keeps size 0, while YUY2 at 640x480 gives 614400 bytes.
    if (gst_caps_is_fixed(caps) && gst_video_info_from_caps(&info, caps)) {
        size = static_cast<int32_t>(GST_VIDEO_INFO_SIZE(&info));
    }
    gst_caps_unref(caps);
    return size;
}

// A format's frame rate is asked for as its highest one: the field is fixed to it (a list or a
// range gives its largest member). The frame time that gives, in 100 ns units; 0 without a
// rate.
int64_t FixHighestFrameRate(GstStructure* structure) {
    constexpr int kUnitsPerSecond = 10000000;
    int numerator = 0;
    int denominator = 1;
    if (!gst_structure_has_field(structure, "framerate")) {
        return 0;
    }
    // No real rate exceeds G_MAXINT/1, so the nearest one is the highest: a choice of 15/1 and
    // 30/1 is fixed to 30/1.
    gst_structure_fixate_field_nearest_fraction(structure, "framerate", G_MAXINT, 1);
    if (!gst_structure_get_fraction(structure, "framerate", &numerator, &denominator) ||
        numerator <= 0 || denominator <= 0) {
        return 0;
    }
    // The time is the inverse of the rate, hence the denominator on top: 30/1 gives 333333 and
    // 30000/1001 gives 333666, rounded down. The scaling function works in 64 bits or more, since
    // 10000000 * 1001 would overflow an int.
    return static_cast<int64_t>(gst_util_uint64_scale_int(kUnitsPerSecond, denominator, numerator));
}

// A sound device's format, fixed where the device leaves a choice: two channels and 48 kHz
// when it offers them (else the nearest it offers), the first of every other choice.
void FixAudioFormat(GstStructure* structure) {
    constexpr int kPreferredChannels = 2;
    constexpr int kPreferredRate = 48000;
    // The fixate functions expect the field to exist, so its presence is checked first.
    if (gst_structure_has_field(structure, "channels")) {
        gst_structure_fixate_field_nearest_int(structure, "channels", kPreferredChannels);
    }
    if (gst_structure_has_field(structure, "rate")) {
        gst_structure_fixate_field_nearest_int(structure, "rate", kPreferredRate);
    }
    // This must come last: on its own it would fix a rate range of 8000 to 96000 at 8000, where
    // the step above has already chosen 48000.
    gst_structure_fixate(structure);
}

MediaType TypeOf(const GstStructure* structure) {
    MediaType type;
    type.majorType = MajorTypeOf(structure);
    type.subtype = SubtypeOf(structure);
    gchar* text = gst_structure_to_string(structure);
    // The string is copied into detail, so GStreamer's allocation can be freed at once.
    type.detail = text;
    g_free(text);
    return type;
}

// One fixed format of a sound device's structure.
MediaType AudioTypeOf(const GstStructure* structure) {
    // The structure belongs to the caps being read, so the choices are fixed on a copy that is
    // freed below.
    GstStructure* fixed = gst_structure_copy(structure);
    FixAudioFormat(fixed);
    MediaType type = TypeOf(fixed);
    // The format counts as a wave format only when both numbers are present; otherwise the format
    // type keeps its default.
    if (gst_structure_get_int(fixed, "channels", &type.channels) &&
        gst_structure_get_int(fixed, "rate", &type.samplesPerSecond)) {
        type.formatType = FormatType::WaveFormat;
    }
    gst_structure_free(fixed);
    return type;
}

// The video format of the structure at one frame size, at its highest frame rate.
MediaType SizedVideoTypeOf(const GstStructure* structure, int width, int height) {
    GstStructure* sized = gst_structure_copy(structure);
    gst_structure_set(sized, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    // The size and rate are fixed before TypeOf serialises the structure, so detail names this
    // exact format and CapsOf later asks for it and not for the whole offer.
    const int64_t frameTime = FixHighestFrameRate(sized);
    MediaType type = TypeOf(sized);
    type.formatType = FormatType::VideoInfo;
    type.width = width;
    type.height = height;
    type.sampleSize = SampleSizeOf(sized);
    type.compressed = !gst_structure_has_name(sized, "video/x-raw");
    type.averageTimePerFrame = frameTime;
    gst_structure_free(sized);
    return type;
}

}  // namespace

MediaType VideoType(const std::string& subtype, int32_t width, int32_t height) {
    MediaType type;
    type.majorType = MajorType::Video;
    type.subtype = subtype;
    type.formatType = FormatType::VideoInfo;
    type.width = width;
    type.height = height;
    // These two subtypes take 4 bytes a pixel, so 640x480 gives 1228800. Any other subtype gets 0.
    type.sampleSize = subtype == kSubtypeRgb32 || subtype == kSubtypeRgba ? width * height * 4 : 0;
    return type;
}

std::vector<MediaType> MediaTypesOf(const GstCaps* caps) {
    std::vector<MediaType> types;
    // Null caps end the loop before it starts and give an empty list.
    for (guint i = 0; caps != nullptr && i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        if (MajorTypeOf(structure) == MajorType::Audio) {
            types.push_back(AudioTypeOf(structure));
            continue;
        }
        const std::vector<int> widths = FixedValues(structure, "width");
        const std::vector<int> heights = FixedValues(structure, "height");
        if (widths.empty() || heights.empty()) {
            const std::vector<FrameSize> sizes = SizesOfRanges(structure);
            for (const FrameSize& size : sizes) {
                types.push_back(SizedVideoTypeOf(structure, size.width, size.height));
            }
            if (sizes.empty()) {
                // With neither fixed sizes nor ranges the structure still yields one entry, whose
                // detail keeps the fields as offered.
                types.push_back(TypeOf(structure));
            }
            continue;
        }
        // Lists of widths and heights are combined in full: widths 640 and 1280 with heights 480
        // and 720 give four types.
        for (int width : widths) {
            for (int height : heights) {
                types.push_back(SizedVideoTypeOf(structure, width, height));
            }
        }
    }
    return types;
}

// The caller owns the returned caps and must unref them.
GstCaps* CapsOf(const MediaType& type) {
    if (!type.detail.empty()) {
        GstCaps* caps = gst_caps_from_string(type.detail.c_str());
        // Text that does not parse is no failure; the subtype table is tried next.
        if (caps != nullptr) {
            return caps;
        }
    }
    for (const SubtypeName& entry : kSubtypeNames) {
        if (type.subtype == entry.subtype) {
            // These caps name only the media type and pixel format. Size and rate are left out,
            // even when the type has them, so they stay open to negotiation.
            GstCaps* caps = gst_caps_new_empty_simple(entry.mediaName);
            if (entry.videoFormat != nullptr) {
                gst_caps_set_simple(caps, "format", G_TYPE_STRING, entry.videoFormat, nullptr);
            }
            return caps;
        }
    }
    if (type.majorType == MajorType::Audio) {
        return gst_caps_new_empty_simple("audio/x-raw");
    }
    // ANY caps put no restriction on the format, so an unknown subtype never leads to a null
    // result.
    return gst_caps_new_any();
}

}  // namespace orv::media
