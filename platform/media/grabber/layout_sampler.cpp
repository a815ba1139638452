/*
 * Reduces a raw frame to chosen columns and rows by table lookup, before any colour conversion.
 * Prepare checks the layout and the lists, removes repeated indices, describes the smaller frame
 * and turns the picks into byte offsets and row numbers. Sample then only follows those tables, so
 * it must come after a successful Prepare and get frames of the same layouts. Layouts with
 * subsampled components are gathered byte by byte into AYUV; the others are copied as whole
 * pixels, plane by plane.
 */
#include "platform/media/grabber/layout_sampler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace orv::media {
namespace {

// w_sub and h_sub are right shifts from frame size to component size: 1 halves it, 0 leaves it
// full.
bool HasSubsampling(const GstVideoFormatInfo* format) {
    for (guint c = 0; c < format->n_components; ++c) {
        if (format->w_sub[c] != 0 || format->h_sub[c] != 0) {
            return true;
        }
    }
    return false;
}

// Each picked index once, in order; positions[i] becomes the place of picked[i] among them.
void DistinctPicks(const std::vector<int>& picked, std::vector<int>* distinct,
                   std::vector<int>* positions) {
    // Only the last kept index is compared, which finds every repeat because WithinFrame has
    // already required lists that do not decrease. Picks 3, 3, 5, 9, 9 give distinct 3, 5, 9 and
    // positions 0, 0, 1, 2, 2.
    distinct->clear();
    positions->resize(picked.size());
    for (size_t i = 0; i < picked.size(); ++i) {
        if (distinct->empty() || distinct->back() != picked[i]) {
            distinct->push_back(picked[i]);
        }
        (*positions)[i] = static_cast<int>(distinct->size()) - 1;
    }
}

// An empty list is refused because the target would have no size. For a count of 4, the list 0, 2,
// 2, 3 passes, while 0, 3, 2 (decreasing) and 4 (outside) do not.
bool WithinFrame(const std::vector<int>& picked, int count) {
    if (picked.empty()) {
        return false;
    }
    for (size_t i = 0; i < picked.size(); ++i) {
        if (picked[i] < 0 || picked[i] >= count || (i > 0 && picked[i] < picked[i - 1])) {
            return false;
        }
    }
    return true;
}

// The size is a template argument so that the compiler can turn each memcpy into a plain move.
// Target pixels are packed without gaps.
template <size_t kBytes>
void SampleRow(const uint8_t* source, const size_t* offsets, size_t count, uint8_t* target) {
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(target + i * kBytes, source + offsets[i], kBytes);
    }
}

void SampleRow(const uint8_t* source, const size_t* offsets, size_t count, size_t bytes,
               uint8_t* target) {
    switch (bytes) {
        case 1:
            SampleRow<1>(source, offsets, count, target);
            break;
        case 2:
            SampleRow<2>(source, offsets, count, target);
            break;
        case 3:
            SampleRow<3>(source, offsets, count, target);
            break;
        case 4:
            SampleRow<4>(source, offsets, count, target);
            break;
        default:
            // Wider pixels take the same path with a size known only at run time.
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(target + i * bytes, source + offsets[i], bytes);
            }
    }
}

}  // namespace

bool LayoutSampler::Takes(const GstVideoInfo& layout) {
    const GstVideoFormatInfo* format = layout.finfo;
    // A buffer of one field holds half the frame's rows.
    if (GST_VIDEO_INFO_INTERLACE_MODE(&layout) == GST_VIDEO_INTERLACE_MODE_ALTERNATE ||
        format == nullptr || GST_VIDEO_FORMAT_INFO_HAS_PALETTE(format) ||
        GST_VIDEO_FORMAT_INFO_IS_TILED(format) ||
        (format->flags & GST_VIDEO_FORMAT_FLAG_COMPLEX) != 0 || format->n_components == 0) {
        return false;
    }
    for (guint c = 0; c < format->n_components; ++c) {
        // Together these make a component one whole byte at its offset, which SampleToAyuv relies
        // on when it reads single bytes.
        if (format->depth[c] != 8 || format->pixel_stride[c] <= 0 || format->shift[c] != 0) {
            return false;
        }
    }
    if (HasSubsampling(format)) {
        // The AYUV result has room for luma and two chroma values and gets a constant alpha, so a
        // subsampled layout with a fourth component would lose it.
        return GST_VIDEO_FORMAT_INFO_IS_YUV(format) && format->n_components == 3;
    }
    for (guint c = 0; c < format->n_components; ++c) {
        for (guint other = 0; other < c; ++other) {
            // Planes are copied in whole pixels, so components sharing a plane must agree on how
            // wide a pixel is.
            if (format->plane[other] == format->plane[c] &&
                format->pixel_stride[other] != format->pixel_stride[c]) {
                return false;
            }
        }
    }
    return true;
}

// On success the tables match the distinct picks, while the position lists keep one entry per
// requested index, repeats included. On false, target may already have been written and should not
// be used.
bool LayoutSampler::Prepare(const GstVideoInfo& source, const std::vector<int>& columns,
                            const std::vector<int>& rows, GstVideoInfo* target) {
    planeCount_ = 0;
    if (!Takes(source) || !WithinFrame(columns, GST_VIDEO_INFO_WIDTH(&source)) ||
        !WithinFrame(rows, GST_VIDEO_INFO_HEIGHT(&source))) {
        return false;
    }
    const GstVideoFormatInfo* format = source.finfo;
    std::vector<int> distinctColumns;
    std::vector<int> distinctRows;
    // Running out of memory for the tables is reported as false, like a refused layout.
    try {
        DistinctPicks(columns, &distinctColumns, &columnPositions_);
        DistinctPicks(rows, &distinctRows, &rowPositions_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int width = static_cast<int>(distinctColumns.size());
    const int height = static_cast<int>(distinctRows.size());
    toAyuv_ = HasSubsampling(format);
    // The converter takes no change of interlacing: the picks keep the source's.
    gst_video_info_set_interlaced_format(
        target, toAyuv_ ? GST_VIDEO_FORMAT_AYUV : GST_VIDEO_INFO_FORMAT(&source),
        GST_VIDEO_INFO_INTERLACE_MODE(&source), static_cast<guint>(width),
        static_cast<guint>(height));
    GST_VIDEO_INFO_FIELD_ORDER(target) = GST_VIDEO_INFO_FIELD_ORDER(&source);
    // Setting the format fills in default colorimetry; copying the source's keeps the later
    // conversion working with the same colours as for the whole frame.
    target->colorimetry = source.colorimetry;
    GST_VIDEO_INFO_PAR_N(target) = GST_VIDEO_INFO_PAR_N(&source);
    GST_VIDEO_INFO_PAR_D(target) = GST_VIDEO_INFO_PAR_D(&source);
    GST_VIDEO_INFO_FPS_N(target) = GST_VIDEO_INFO_FPS_N(&source);
    GST_VIDEO_INFO_FPS_D(target) = GST_VIDEO_INFO_FPS_D(&source);
    try {
        if (toAyuv_) {
            for (guint c = 0; c < 3; ++c) {
                Component& component = components_[c];
                component.plane = format->plane[c];
                component.columnOffsets.resize(static_cast<size_t>(width));
                component.sourceRows.resize(static_cast<size_t>(height));
                for (int x = 0; x < width; ++x) {
                    // Includes the component's own start within the pixel group, since single
                    // bytes are read. In YUY2, column 5 finds luma at 5 * 2 = 10, U at 1 + (5 >>
                    // 1) * 4 = 9 and V at 3 + 8 = 11.
                    component.columnOffsets[static_cast<size_t>(x)] =
                        static_cast<size_t>(format->poffset[c]) +
                        static_cast<size_t>(distinctColumns[static_cast<size_t>(x)] >>
                                            format->w_sub[c]) *
                            static_cast<size_t>(format->pixel_stride[c]);
                }
                for (int y = 0; y < height; ++y) {
                    // With h_sub 1, frame rows 6 and 7 both read chroma row 3.
                    component.sourceRows[static_cast<size_t>(y)] =
                        distinctRows[static_cast<size_t>(y)] >> format->h_sub[c];
                }
            }
            planeCount_ = 1;
            return true;
        }
        for (guint c = 0; c < format->n_components; ++c) {
            // Components of one plane fill the same entry again with equal values, as Takes made
            // sure they share a pixel stride.
            Plane& plane = planes_[format->plane[c]];
            plane.pixelBytes = static_cast<size_t>(format->pixel_stride[c]);
            plane.columnOffsets.resize(static_cast<size_t>(width));
            plane.sourceRows = distinctRows;
            for (int x = 0; x < width; ++x) {
                // No component offset is added here: the copy starts at the pixel's first byte and
                // carries all its components along.
                plane.columnOffsets[static_cast<size_t>(x)] =
                    static_cast<size_t>(distinctColumns[static_cast<size_t>(x)]) * plane.pixelBytes;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    planeCount_ = GST_VIDEO_INFO_N_PLANES(&source);
    return true;
}

// AYUV bytes: alpha, luma, the two chroma components.
void LayoutSampler::SampleToAyuv(const GstVideoFrame& source, GstVideoFrame* target) const {
    auto* to = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(target, 0));
    const size_t toStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(target, 0));
    // The three components have tables of equal length, one entry per target column and row, so
    // the first one's sizes serve for all.
    const size_t width = components_[0].columnOffsets.size();
    for (size_t y = 0; y < components_[0].sourceRows.size(); ++y) {
        const uint8_t* from[3];
        for (size_t c = 0; c < 3; ++c) {
            const Component& component = components_[c];
            // Row starts are worked out once per row; the components may lie in different planes
            // with different strides, or all in one plane.
            from[c] =
                static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&source, component.plane)) +
                static_cast<size_t>(component.sourceRows[y]) *
                    static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&source, component.plane));
        }
        uint8_t* out = to + y * toStride;
        const size_t* luma = components_[0].columnOffsets.data();
        // Despite their names, blue and red are offset tables for U and V, not for colour values.
        const size_t* blue = components_[1].columnOffsets.data();
        const size_t* red = components_[2].columnOffsets.data();
        for (size_t x = 0; x < width; ++x, out += 4) {
            // Fully opaque.
            out[0] = 255;
            out[1] = from[0][luma[x]];
            out[2] = from[1][blue[x]];
            out[3] = from[2][red[x]];
        }
    }
}

// Both frames must be mapped, the target for writing. Nothing is allocated or checked here, so a
// frame smaller than the one Prepare saw would be read past its end.
void LayoutSampler::Sample(const GstVideoFrame& source, GstVideoFrame* target) const {
    if (toAyuv_) {
        SampleToAyuv(source, target);
        return;
    }
    for (guint p = 0; p < planeCount_; ++p) {
        const Plane& plane = planes_[p];
        const auto* from = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&source, p));
        auto* to = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(target, p));
        // Strides come from the mapped frames, as rows may be padded beyond their pixels.
        const size_t fromStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&source, p));
        const size_t toStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(target, p));
        for (size_t y = 0; y < plane.sourceRows.size(); ++y) {
            SampleRow(from + static_cast<size_t>(plane.sourceRows[y]) * fromStride,
                      plane.columnOffsets.data(), plane.columnOffsets.size(), plane.pixelBytes,
                      to + y * toStride);
        }
    }
}

}  // namespace orv::media
