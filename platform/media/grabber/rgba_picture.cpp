#include "platform/media/grabber/rgba_picture.h"

#include <gst/video/video.h>

#include "platform/media/grabber/held_frame_mapping.h"

namespace orv::media {
namespace {

enum class Sampling { kReduced, kAsGraph };

// The options the graph's colour converter runs with (see the graph's connect: no chroma
// filtering, no dithering, the rest as the element's defaults, which are the converter's);
// a reduced picture samples the nearest pixel as well.
GstStructure* ConverterOptions(Sampling sampling) {
    GstStructure* options = gst_structure_new(
        "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_CHROMA_MODE, GST_TYPE_VIDEO_CHROMA_MODE,
        GST_VIDEO_CHROMA_MODE_NONE, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
        GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, nullptr);
    if (sampling == Sampling::kReduced) {
        gst_structure_set(
            options, GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
            GST_VIDEO_RESAMPLER_METHOD_NEAREST, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
            GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_NEAREST, nullptr);
    }
    return options;
}

// The RGBA layout the graph's converter gives for a frame of the source's layout: RGB
// sources keep their colorimetry; YUV ones keep primaries and transfer, the matrix becoming
// RGB's and the range full.
void TargetInfo(const GstVideoInfo& source, int32_t width, int32_t height, GstVideoInfo* target) {
    gst_video_info_set_format(target, GST_VIDEO_FORMAT_RGBA, static_cast<guint>(width),
                              static_cast<guint>(height));
    GstVideoColorimetry colorimetry = source.colorimetry;
    if (!GST_VIDEO_INFO_IS_RGB(&source)) {
        colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_RGB;
        colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
    }
    target->colorimetry = colorimetry;
    GST_VIDEO_INFO_PAR_N(target) = GST_VIDEO_INFO_PAR_N(&source);
    GST_VIDEO_INFO_PAR_D(target) = GST_VIDEO_INFO_PAR_D(&source);
    GST_VIDEO_INFO_FPS_N(target) = GST_VIDEO_INFO_FPS_N(&source);
    GST_VIDEO_INFO_FPS_D(target) = GST_VIDEO_INFO_FPS_D(&source);
}

}  // namespace

struct RgbaPicture::Impl {
    GstVideoConverter* converter = nullptr;  // from source to the target's layout
    GstVideoInfo source{};
    Sampling sampling = Sampling::kReduced;
    GstBuffer* target = nullptr;  // mapped for writing into picture while it lives
    GstVideoFrame picture{};
    bool ready = false;  // picture holds a converted frame

    ~Impl() {
        DropConverter();
        DropTarget();
    }
    void DropConverter() {
        if (converter != nullptr) {
            gst_video_converter_free(converter);
            converter = nullptr;
        }
    }
    void DropTarget() {
        if (target != nullptr) {
            gst_video_frame_unmap(&picture);
            gst_buffer_unref(target);
            target = nullptr;
        }
    }

    // A converter and a target for frames like frame at width x height, kept from the last
    // call when they fit.
    bool Prepare(const GstVideoFrame& frame, int32_t width, int32_t height, Sampling wanted) {
        const bool sameTarget = target != nullptr && GST_VIDEO_FRAME_WIDTH(&picture) == width &&
                                GST_VIDEO_FRAME_HEIGHT(&picture) == height;
        if (converter != nullptr && sameTarget && sampling == wanted &&
            gst_video_info_is_equal(&source, &frame.info)) {
            return true;
        }
        DropConverter();
        DropTarget();
        GstVideoInfo info;
        TargetInfo(frame.info, width, height, &info);
        target = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        if (target == nullptr) {
            return false;
        }
        // The frame map holds no reference of its own: the target is ours alone, mapped until
        // it is dropped.
        const auto flags =
            static_cast<GstMapFlags>(GST_MAP_WRITE | GST_VIDEO_FRAME_MAP_FLAG_NO_REF);
        if (!gst_video_frame_map(&picture, &info, target, flags)) {
            gst_buffer_unref(target);
            target = nullptr;
            return false;
        }
        source = frame.info;
        sampling = wanted;
        converter = gst_video_converter_new(&source, &info, ConverterOptions(wanted));
        return converter != nullptr;
    }

    bool Run(const HeldFrame& frame, int32_t width, int32_t height, Sampling wanted) {
        ready = false;
        if (width <= 0 || height <= 0 || !Prepare(frame.Mapped().frame, width, height, wanted)) {
            return false;
        }
        gst_video_converter_frame(converter, &frame.Mapped().frame, &picture);
        ready = true;
        return true;
    }
};

RgbaPicture::RgbaPicture() : impl_(std::make_unique<Impl>()) {}
RgbaPicture::~RgbaPicture() = default;

bool RgbaPicture::Reduce(const HeldFrame& frame, int32_t width, int32_t height) {
    return impl_->Run(frame, width, height, Sampling::kReduced);
}

bool RgbaPicture::Convert(const HeldFrame& frame) {
    return impl_->Run(frame, frame.Width(), frame.Height(), Sampling::kAsGraph);
}

const uint8_t* RgbaPicture::Data() const {
    return impl_->ready
               ? static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&impl_->picture, 0))
               : nullptr;
}
size_t RgbaPicture::Size() const {
    return impl_->ready ? GST_VIDEO_FRAME_SIZE(&impl_->picture) : 0;
}
int32_t RgbaPicture::Width() const {
    return impl_->ready ? GST_VIDEO_FRAME_WIDTH(&impl_->picture) : 0;
}
int32_t RgbaPicture::Height() const {
    return impl_->ready ? GST_VIDEO_FRAME_HEIGHT(&impl_->picture) : 0;
}
size_t RgbaPicture::Stride() const {
    return impl_->ready ? static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&impl_->picture, 0)) : 0;
}

}  // namespace orv::media
