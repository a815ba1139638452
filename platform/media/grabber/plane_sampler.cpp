/*
 * Shrinks a raw frame without leaving its format, using the nearest source pixel in each plane.
 * Prepare computes, per plane, a byte offset for each target column and a source row for each
 * target row. Sample then copies whole pixels through these tables, so it depends on a successful
 * Prepare for the same two layouts. Subsampled planes need no special path, as their tables are
 * simply built at their own smaller size.
 */
#include "platform/media/grabber/plane_sampler.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace orv::media {
namespace {

// For 3 outputs from 8 sources, index 2 gives 2 / 3 * 8 = 5.33, cut to 5. The division comes first
// and in double, so changing the order could shift a pick through rounding. The last line keeps
// the result within the source.
int NearestIndex(int i, int outputCount, int sourceCount) {
    const int index =
        static_cast<int>((static_cast<double>(i) / outputCount) * static_cast<double>(sourceCount));
    return index < sourceCount ? index : sourceCount - 1;
}

// Offsets are in bytes, not pixels, and the target row is written without gaps.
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
        // Pixels wider than 4 bytes are copied with a run-time size.
        default:
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(target + i * bytes, source + offsets[i], bytes);
            }
    }
}

}  // namespace

bool PlaneSampler::Takes(const GstVideoInfo& layout) {
    const GstVideoFormatInfo* format = layout.finfo;
    if (format == nullptr || GST_VIDEO_FORMAT_INFO_HAS_PALETTE(format) ||
        GST_VIDEO_FORMAT_INFO_IS_TILED(format) ||
        (format->flags & GST_VIDEO_FORMAT_FLAG_COMPLEX) != 0 || format->n_components == 0) {
        return false;
    }
    for (guint c = 0; c < format->n_components; ++c) {
        if (format->depth[c] != 8 || format->pixel_stride[c] <= 0) {
            return false;
        }
        for (guint other = 0; other < c; ++other) {
            // One table serves a whole plane, so its components must agree in stride and
            // subsampling. YUY2 fails here: its luma repeats every 2 bytes and its chroma every 4
            // within one plane.
            if (format->plane[other] == format->plane[c] &&
                (format->pixel_stride[other] != format->pixel_stride[c] ||
                 format->w_sub[other] != format->w_sub[c] ||
                 format->h_sub[other] != format->h_sub[c])) {
                return false;
            }
        }
    }
    return true;
}

bool PlaneSampler::Prepare(const GstVideoInfo& source, const GstVideoInfo& target) {
    // Stays zero until all tables are complete, so Sample copies nothing after a failed Prepare.
    planeCount_ = 0;
    if (!Takes(source) || GST_VIDEO_INFO_FORMAT(&source) != GST_VIDEO_INFO_FORMAT(&target) ||
        GST_VIDEO_INFO_WIDTH(&source) <= 0 || GST_VIDEO_INFO_HEIGHT(&source) <= 0 ||
        GST_VIDEO_INFO_WIDTH(&target) <= 0 || GST_VIDEO_INFO_HEIGHT(&target) <= 0) {
        return false;
    }
    const GstVideoFormatInfo* format = source.finfo;
    const guint planes = GST_VIDEO_INFO_N_PLANES(&source);
    for (guint c = 0; c < format->n_components; ++c) {
        // Components sharing a plane rebuild the same tables with equal values.
        Plane& plane = planes_[format->plane[c]];
        // The plane's own size, rounded up for odd frames: a 4:2:0 frame 641 wide has chroma 321
        // wide.
        const int sourceWidth = GST_VIDEO_FORMAT_INFO_SCALE_WIDTH(format, c, source.width);
        const int sourceHeight = GST_VIDEO_FORMAT_INFO_SCALE_HEIGHT(format, c, source.height);
        const int width = GST_VIDEO_FORMAT_INFO_SCALE_WIDTH(format, c, target.width);
        const int height = GST_VIDEO_FORMAT_INFO_SCALE_HEIGHT(format, c, target.height);
        plane.pixelBytes = static_cast<size_t>(format->pixel_stride[c]);
        try {
            plane.columnOffsets.resize(static_cast<size_t>(width));
            plane.sourceRows.resize(static_cast<size_t>(height));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int x = 0; x < width; ++x) {
            // Reducing 4:2:0 from 640 to 160 columns reduces chroma from 320 to 80, so chroma
            // column 10 reads source column 10 / 80 * 320 = 40.
            plane.columnOffsets[static_cast<size_t>(x)] =
                static_cast<size_t>(NearestIndex(x, width, sourceWidth)) * plane.pixelBytes;
        }
        for (int y = 0; y < height; ++y) {
            plane.sourceRows[static_cast<size_t>(y)] = NearestIndex(y, height, sourceHeight);
        }
    }
    planeCount_ = planes;
    return true;
}

// Reads only the tables and the mapped frames. The target must be mapped for writing and is filled
// plane by plane; padding after each row is left as it was.
void PlaneSampler::Sample(const GstVideoFrame& source, GstVideoFrame* target) const {
    for (guint p = 0; p < planeCount_; ++p) {
        const Plane& plane = planes_[p];
        const auto* from = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&source, p));
        auto* to = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(target, p));
        const size_t fromStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&source, p));
        const size_t toStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(target, p));
        for (size_t y = 0; y < plane.sourceRows.size(); ++y) {
            // Several target rows may name the same source row, when the target is taller than the
            // source.
            SampleRow(from + static_cast<size_t>(plane.sourceRows[y]) * fromStride,
                      plane.columnOffsets.data(), plane.columnOffsets.size(), plane.pixelBytes,
                      to + y * toStride);
        }
    }
}

}  // namespace orv::media
