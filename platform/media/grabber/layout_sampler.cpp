#include "platform/media/grabber/layout_sampler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace orv::media {
namespace {

bool IsPacked422(GstVideoFormat format) {
    return format == GST_VIDEO_FORMAT_YUY2 || format == GST_VIDEO_FORMAT_UYVY ||
           format == GST_VIDEO_FORMAT_YVYU;
}

// The target's source indices along one axis for the picked indices (not decreasing), in
// blocks of `block` target pixels that share one chroma sample: a block takes only picked
// indices of one source chroma sample (index / block) and is filled up with copies of its
// last one. positions[i] becomes the target index of picked[i].
void LayOutAxis(const std::vector<int>& picked, int block, std::vector<int>* target,
                std::vector<int>* positions) {
    target->clear();
    positions->resize(picked.size());
    const auto fillBlock = [&] {
        while (target->size() % static_cast<size_t>(block) != 0) {
            target->push_back(target->back());
        }
    };
    for (size_t i = 0; i < picked.size(); ++i) {
        const int index = picked[i];
        if (i > 0 && picked[i - 1] == index) {
            (*positions)[i] = (*positions)[i - 1];
            continue;
        }
        const bool sameBlock = !target->empty() &&
                               target->size() % static_cast<size_t>(block) != 0 &&
                               target->back() / block == index / block;
        if (!sameBlock && !target->empty()) {
            fillBlock();
        }
        target->push_back(index);
        (*positions)[i] = static_cast<int>(target->size()) - 1;
    }
    if (!target->empty()) {
        fillBlock();
    }
}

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
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(target + i * bytes, source + offsets[i], bytes);
            }
    }
}

}  // namespace

bool LayoutSampler::Takes(const GstVideoInfo& layout) {
    const GstVideoFormatInfo* format = layout.finfo;
    if (format == nullptr) {
        return false;
    }
    if (IsPacked422(GST_VIDEO_FORMAT_INFO_FORMAT(format))) {
        return true;
    }
    if (GST_VIDEO_FORMAT_INFO_HAS_PALETTE(format) || GST_VIDEO_FORMAT_INFO_IS_TILED(format) ||
        (format->flags & GST_VIDEO_FORMAT_FLAG_COMPLEX) != 0 || format->n_components == 0) {
        return false;
    }
    for (guint c = 0; c < format->n_components; ++c) {
        if (format->depth[c] != 8 || format->pixel_stride[c] <= 0) {
            return false;
        }
        for (guint other = 0; other < c; ++other) {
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

bool LayoutSampler::Prepare(const GstVideoInfo& source, const std::vector<int>& columns,
                            const std::vector<int>& rows, GstVideoInfo* target) {
    planeCount_ = 0;
    if (!Takes(source) || !WithinFrame(columns, GST_VIDEO_INFO_WIDTH(&source)) ||
        !WithinFrame(rows, GST_VIDEO_INFO_HEIGHT(&source))) {
        return false;
    }
    const GstVideoFormatInfo* format = source.finfo;
    guint widthShift = 0;
    guint heightShift = 0;
    for (guint c = 0; c < format->n_components; ++c) {
        widthShift = std::max(widthShift, format->w_sub[c]);
        heightShift = std::max(heightShift, format->h_sub[c]);
    }
    try {
        LayOutAxis(columns, 1 << widthShift, &columns_, &columnPositions_);
        LayOutAxis(rows, 1 << heightShift, &rows_, &rowPositions_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int width = static_cast<int>(columns_.size());
    const int height = static_cast<int>(rows_.size());
    gst_video_info_set_format(target, GST_VIDEO_INFO_FORMAT(&source), static_cast<guint>(width),
                              static_cast<guint>(height));
    target->colorimetry = source.colorimetry;
    target->chroma_site = source.chroma_site;
    GST_VIDEO_INFO_PAR_N(target) = GST_VIDEO_INFO_PAR_N(&source);
    GST_VIDEO_INFO_PAR_D(target) = GST_VIDEO_INFO_PAR_D(&source);
    GST_VIDEO_INFO_FPS_N(target) = GST_VIDEO_INFO_FPS_N(&source);
    GST_VIDEO_INFO_FPS_D(target) = GST_VIDEO_INFO_FPS_D(&source);
    packed422_ = IsPacked422(GST_VIDEO_INFO_FORMAT(&source));
    if (packed422_) {
        lumaOffset_ = static_cast<size_t>(format->poffset[0]);
        planeCount_ = 1;
        return true;
    }
    for (guint c = 0; c < format->n_components; ++c) {
        Plane& plane = planes_[format->plane[c]];
        const guint ws = format->w_sub[c];
        const guint hs = format->h_sub[c];
        const int planeWidth = GST_VIDEO_FORMAT_INFO_SCALE_WIDTH(format, c, width);
        const int planeHeight = GST_VIDEO_FORMAT_INFO_SCALE_HEIGHT(format, c, height);
        plane.pixelBytes = static_cast<size_t>(format->pixel_stride[c]);
        try {
            plane.columnOffsets.resize(static_cast<size_t>(planeWidth));
            plane.sourceRows.resize(static_cast<size_t>(planeHeight));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int x = 0; x < planeWidth; ++x) {
            plane.columnOffsets[static_cast<size_t>(x)] =
                static_cast<size_t>(columns_[static_cast<size_t>(x) << ws] >> ws) *
                plane.pixelBytes;
        }
        for (int y = 0; y < planeHeight; ++y) {
            plane.sourceRows[static_cast<size_t>(y)] = rows_[static_cast<size_t>(y) << hs] >> hs;
        }
    }
    planeCount_ = GST_VIDEO_INFO_N_PLANES(&source);
    return true;
}

// A target macropixel is the source macropixel of its first pixel with both luma bytes taken
// from the two pixels it stands for (both of that source macropixel's chroma sample).
void LayoutSampler::SamplePacked422(const GstVideoFrame& source, GstVideoFrame* target) const {
    const auto* from = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&source, 0));
    auto* to = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(target, 0));
    const size_t fromStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&source, 0));
    const size_t toStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(target, 0));
    const auto luma = [&](const uint8_t* row, int x) {
        return row[static_cast<size_t>(x >> 1) * 4 + lumaOffset_ + static_cast<size_t>(x & 1) * 2];
    };
    for (size_t y = 0; y < rows_.size(); ++y) {
        const uint8_t* row = from + static_cast<size_t>(rows_[y]) * fromStride;
        uint8_t* out = to + y * toStride;
        for (size_t m = 0; m + 1 < columns_.size(); m += 2, out += 4) {
            const int first = columns_[m];
            std::memcpy(out, row + static_cast<size_t>(first >> 1) * 4, 4);
            out[lumaOffset_] = luma(row, first);
            out[lumaOffset_ + 2] = luma(row, columns_[m + 1]);
        }
    }
}

void LayoutSampler::Sample(const GstVideoFrame& source, GstVideoFrame* target) const {
    if (packed422_) {
        SamplePacked422(source, target);
        return;
    }
    for (guint p = 0; p < planeCount_; ++p) {
        const Plane& plane = planes_[p];
        const auto* from = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&source, p));
        auto* to = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(target, p));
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
