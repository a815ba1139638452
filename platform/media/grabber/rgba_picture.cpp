#include "platform/media/grabber/rgba_picture.h"

#include <gst/video/video.h>

#include <vector>

#include "platform/media/grabber/held_frame_mapping.h"
#include "platform/media/grabber/layout_sampler.h"

namespace orv::media {
namespace {

// The options the graph's colour converter runs with (see the graph's connect: no chroma
// filtering, no dithering, the rest as the element's defaults, which are the converter's).
GstStructure* ConverterOptions() {
    return gst_structure_new("GstVideoConverter", GST_VIDEO_CONVERTER_OPT_CHROMA_MODE,
                             GST_TYPE_VIDEO_CHROMA_MODE, GST_VIDEO_CHROMA_MODE_NONE,
                             GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
                             GST_VIDEO_DITHER_NONE, nullptr);
}

// The RGBA layout the graph's converter gives for a frame of the source's layout: RGB
// sources keep their colorimetry; YUV ones keep primaries and transfer, the matrix becoming
// RGB's and the range full. Interlaced sources stay interlaced (the converter takes no change
// of it): a frame of two fields is a picture of its lines like any other.
void TargetInfo(const GstVideoInfo& source, int32_t width, int32_t height, GstVideoInfo* target) {
    gst_video_info_set_interlaced_format(target, GST_VIDEO_FORMAT_RGBA,
                                         GST_VIDEO_INFO_INTERLACE_MODE(&source),
                                         static_cast<guint>(width), static_cast<guint>(height));
    GST_VIDEO_INFO_FIELD_ORDER(target) = GST_VIDEO_INFO_FIELD_ORDER(&source);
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

}  // namespace

// A sampled picture of a layout the layout sampler takes is picked within that layout first
// and then converted at its small size as the graph converts; other layouts are converted
// whole and the picked pixels read from there.
struct RgbaPicture::Impl {
    GstVideoConverter* converter = nullptr;
    GstVideoInfo source{};  // the held frames' layout everything below is made for
    GstVideoInfo converted{};
    bool haveSource = false;     // source holds a layout
    bool haveConverted = false;  // converted holds a layout
    bool sampled = false;        // frames pass the sampler into small before the converter
    std::vector<int> columns;    // the lists the sampler was made for
    std::vector<int> rows;
    LayoutSampler sampler;
    OwnedFrame small;
    OwnedFrame picture;
    std::vector<int> columnPositions;
    std::vector<int> rowPositions;
    bool ready = false;  // picture holds a converted frame

    ~Impl() { DropConverter(); }
    void DropConverter() {
        if (converter != nullptr) {
            gst_video_converter_free(converter);
            converter = nullptr;
        }
    }
    void Forget() {
        DropConverter();
        haveConverted = false;
        small.Drop();
        picture.Drop();
        columns.clear();
        rows.clear();
    }

    // The converter and picture for frames of layout from, kept from the last call when made
    // for the same layout.
    bool PrepareConverter(const GstVideoInfo& from) {
        if (converter != nullptr && haveConverted && gst_video_info_is_equal(&converted, &from)) {
            return true;
        }
        DropConverter();
        GstVideoInfo target;
        TargetInfo(from, GST_VIDEO_INFO_WIDTH(&from), GST_VIDEO_INFO_HEIGHT(&from), &target);
        if (!picture.Allocate(target)) {
            return false;
        }
        converter = gst_video_converter_new(&from, &target, ConverterOptions());
        converted = from;
        haveConverted = true;
        return converter != nullptr;
    }

    bool Convert(const HeldFrame& frame) {
        ready = false;
        const GstVideoFrame& held = frame.Mapped().frame;
        if (sampled || !haveSource || !gst_video_info_is_equal(&source, &held.info)) {
            Forget();
            source = held.info;
            haveSource = true;
            sampled = false;
        }
        if (!PrepareConverter(held.info)) {
            return false;
        }
        gst_video_converter_frame(converter, &held, picture.Frame());
        ready = true;
        return true;
    }

    bool PrepareSampling(const GstVideoInfo& from, const std::vector<int>& wantedColumns,
                         const std::vector<int>& wantedRows) {
        if (sampled && converter != nullptr && haveSource &&
            gst_video_info_is_equal(&source, &from) && columns == wantedColumns &&
            rows == wantedRows) {
            return true;
        }
        Forget();
        source = from;
        haveSource = true;
        GstVideoInfo smallInfo;
        sampled = sampler.Prepare(from, wantedColumns, wantedRows, &smallInfo);
        if (!sampled) {
            return false;
        }
        if (!small.Allocate(smallInfo) || !PrepareConverter(smallInfo)) {
            Forget();
            sampled = false;
            return false;
        }
        columns = wantedColumns;
        rows = wantedRows;
        columnPositions = sampler.ColumnPositions();
        rowPositions = sampler.RowPositions();
        return true;
    }

    // Without the layout sampler: the whole frame converted, the pixels where they are.
    bool SampleConverted(const HeldFrame& frame, const std::vector<int>& wantedColumns,
                         const std::vector<int>& wantedRows) {
        for (const int x : wantedColumns) {
            if (x < 0 || x >= frame.Width()) {
                return false;
            }
        }
        for (const int y : wantedRows) {
            if (y < 0 || y >= frame.Height()) {
                return false;
            }
        }
        if (!Convert(frame)) {
            return false;
        }
        columnPositions = wantedColumns;
        rowPositions = wantedRows;
        return true;
    }

    bool Sample(const HeldFrame& frame, const std::vector<int>& wantedColumns,
                const std::vector<int>& wantedRows) {
        ready = false;
        const GstVideoFrame& held = frame.Mapped().frame;
        if (wantedColumns.empty() || wantedRows.empty()) {
            return false;
        }
        if (!LayoutSampler::Takes(held.info)) {
            return SampleConverted(frame, wantedColumns, wantedRows);
        }
        if (!PrepareSampling(held.info, wantedColumns, wantedRows)) {
            return false;
        }
        sampler.Sample(held, small.Frame());
        gst_video_converter_frame(converter, small.Frame(), picture.Frame());
        ready = true;
        return true;
    }
};

RgbaPicture::RgbaPicture() : impl_(std::make_unique<Impl>()) {}
RgbaPicture::~RgbaPicture() = default;

bool RgbaPicture::Sample(const HeldFrame& frame, const std::vector<int>& columns,
                         const std::vector<int>& rows) {
    return impl_->Sample(frame, columns, rows);
}

bool RgbaPicture::Convert(const HeldFrame& frame) {
    return impl_->Convert(frame);
}

const std::vector<int>& RgbaPicture::ColumnPositions() const {
    return impl_->columnPositions;
}
const std::vector<int>& RgbaPicture::RowPositions() const {
    return impl_->rowPositions;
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
