#include "platform/media/grabber/rgba_picture.h"

#include <gst/video/video.h>

#include "platform/media/grabber/held_frame_mapping.h"
#include "platform/media/grabber/plane_sampler.h"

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

// A frame buffer of our own, mapped for writing while it lives.
class OwnedFrame {
  public:
    OwnedFrame() = default;
    OwnedFrame(const OwnedFrame&) = delete;
    OwnedFrame& operator=(const OwnedFrame&) = delete;
    ~OwnedFrame() { Drop(); }

    bool Allocate(const GstVideoInfo& info) {
        Drop();
        buffer_ = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        // The frame map holds no reference of its own: the buffer is ours alone.
        const auto flags =
            static_cast<GstMapFlags>(GST_MAP_WRITE | GST_VIDEO_FRAME_MAP_FLAG_NO_REF);
        if (buffer_ != nullptr && !gst_video_frame_map(&frame_, &info, buffer_, flags)) {
            gst_buffer_unref(buffer_);
            buffer_ = nullptr;
        }
        return buffer_ != nullptr;
    }
    void Drop() {
        if (buffer_ != nullptr) {
            gst_video_frame_unmap(&frame_);
            gst_buffer_unref(buffer_);
            buffer_ = nullptr;
        }
    }
    bool Holds(int32_t width, int32_t height) const {
        return buffer_ != nullptr && GST_VIDEO_FRAME_WIDTH(&frame_) == width &&
               GST_VIDEO_FRAME_HEIGHT(&frame_) == height;
    }
    GstVideoFrame* Frame() { return &frame_; }

  private:
    GstBuffer* buffer_ = nullptr;
    GstVideoFrame frame_{};
};

// source's layout at width x height, the colour description kept.
void SameLayoutInfo(const GstVideoInfo& source, int32_t width, int32_t height, GstVideoInfo* info) {
    gst_video_info_set_format(info, GST_VIDEO_INFO_FORMAT(&source), static_cast<guint>(width),
                              static_cast<guint>(height));
    info->colorimetry = source.colorimetry;
    info->chroma_site = source.chroma_site;
    GST_VIDEO_INFO_PAR_N(info) = GST_VIDEO_INFO_PAR_N(&source);
    GST_VIDEO_INFO_PAR_D(info) = GST_VIDEO_INFO_PAR_D(&source);
    GST_VIDEO_INFO_FPS_N(info) = GST_VIDEO_INFO_FPS_N(&source);
    GST_VIDEO_INFO_FPS_D(info) = GST_VIDEO_INFO_FPS_D(&source);
}

}  // namespace

// A reduced picture of a layout the plane sampler takes is sampled within that layout first
// and then converted at the small size as the graph converts: only the pixels shown pass the
// colour conversion. Other layouts are converted and scaled by one converter.
struct RgbaPicture::Impl {
    GstVideoConverter* converter = nullptr;
    GstVideoInfo source{};  // the held frames' layout everything below is made for
    Sampling sampling = Sampling::kReduced;
    bool sampled = false;  // frames pass the sampler into small before the converter
    PlaneSampler sampler;
    OwnedFrame small;
    OwnedFrame picture;
    bool ready = false;  // picture holds a converted frame

    ~Impl() { DropConverter(); }
    void DropConverter() {
        if (converter != nullptr) {
            gst_video_converter_free(converter);
            converter = nullptr;
        }
    }

    // The converter, the sampler and the buffers for frames like frame at width x height,
    // kept from the last call when they fit.
    bool Prepare(const GstVideoFrame& frame, int32_t width, int32_t height, Sampling wanted) {
        if (converter != nullptr && picture.Holds(width, height) && sampling == wanted &&
            gst_video_info_is_equal(&source, &frame.info)) {
            return true;
        }
        DropConverter();
        small.Drop();
        GstVideoInfo target;
        TargetInfo(frame.info, width, height, &target);
        if (!picture.Allocate(target)) {
            return false;
        }
        source = frame.info;
        sampling = wanted;
        const bool reduced =
            width != GST_VIDEO_INFO_WIDTH(&source) || height != GST_VIDEO_INFO_HEIGHT(&source);
        sampled = wanted == Sampling::kReduced && reduced && PlaneSampler::Takes(source);
        if (!sampled) {
            converter = gst_video_converter_new(
                &source, &target, ConverterOptions(reduced ? wanted : Sampling::kAsGraph));
            return converter != nullptr;
        }
        GstVideoInfo smallInfo;
        SameLayoutInfo(source, width, height, &smallInfo);
        if (!small.Allocate(smallInfo) || !sampler.Prepare(source, smallInfo)) {
            return false;
        }
        converter =
            gst_video_converter_new(&smallInfo, &target, ConverterOptions(Sampling::kAsGraph));
        return converter != nullptr;
    }

    bool Run(const HeldFrame& frame, int32_t width, int32_t height, Sampling wanted) {
        ready = false;
        const GstVideoFrame& held = frame.Mapped().frame;
        if (width <= 0 || height <= 0 || !Prepare(held, width, height, wanted)) {
            return false;
        }
        if (sampled) {
            sampler.Sample(held, small.Frame());
            gst_video_converter_frame(converter, small.Frame(), picture.Frame());
        } else {
            gst_video_converter_frame(converter, &held, picture.Frame());
        }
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
               ? static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(impl_->picture.Frame(), 0))
               : nullptr;
}
size_t RgbaPicture::Size() const {
    return impl_->ready ? GST_VIDEO_FRAME_SIZE(impl_->picture.Frame()) : 0;
}
int32_t RgbaPicture::Width() const {
    return impl_->ready ? GST_VIDEO_FRAME_WIDTH(impl_->picture.Frame()) : 0;
}
int32_t RgbaPicture::Height() const {
    return impl_->ready ? GST_VIDEO_FRAME_HEIGHT(impl_->picture.Frame()) : 0;
}
size_t RgbaPicture::Stride() const {
    return impl_->ready
               ? static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(impl_->picture.Frame(), 0))
               : 0;
}

}  // namespace orv::media
