// Picks pixels of a raw frame within its own layout, so that only those pass the colour
// conversion and each converts to the bytes it has in the whole frame's conversion.
#pragma once

#include <gst/video/video.h>

#include <array>
#include <cstddef>
#include <vector>

namespace orv::media {

// A frame is sampled at the pixels (columns[i], rows[j]): lists of source pixel indices that do
// not decrease, each pixel taken once. A layout with subsampled chroma gives its picked pixels
// with their own luma and the chroma of their chroma sample as AYUV (4:4:4, alpha 255), every
// other layout keeps its own: so every picked pixel keeps its own components, and a converter
// without chroma filtering, dithering or scaling gives it the bytes (or, from AYUV, bytes
// within its rounding of those) it gives it in the whole frame. Tables are made once by
// Prepare. One thread at a time.
class LayoutSampler {
  public:
    // Whether a layout can be sampled so: 8-bit components, no palette, no tiles; either YUV
    // of three components, or every plane made of whole pixels (its components share one pixel
    // stride and one subsampling) and no subsampling.
    static bool Takes(const GstVideoInfo& layout);

    // Tables for frames of source's layout and size; target becomes the layout of the picked
    // pixels (source's format or AYUV, colour description kept). False for a layout Takes refuses,
    // empty lists or indices outside the frame.
    bool Prepare(const GstVideoInfo& source, const std::vector<int>& columns,
                 const std::vector<int>& rows, GstVideoInfo* target);
    // Fills target from source; both must have the layouts Prepare was given and made.
    void Sample(const GstVideoFrame& source, GstVideoFrame* target) const;

    // Where columns[i] and rows[j] of the lists Prepare was given lie in the target frame.
    const std::vector<int>& ColumnPositions() const { return columnPositions_; }
    const std::vector<int>& RowPositions() const { return rowPositions_; }

  private:
    struct Plane {
        size_t pixelBytes = 0;
        std::vector<size_t> columnOffsets;  // byte offset within a source row, per target pixel
        std::vector<int> sourceRows;        // source row, per target row
    };
    // One component of a layout with subsampled chroma, read for each AYUV pixel.
    struct Component {
        guint plane = 0;
        std::vector<size_t> columnOffsets;  // byte offset within a source plane row, per column
        std::vector<int> sourceRows;        // plane row, per target row
    };
    void SampleToAyuv(const GstVideoFrame& source, GstVideoFrame* target) const;

    bool toAyuv_ = false;
    std::array<Component, 3> components_{};  // Y, U, V
    std::vector<int> columnPositions_;
    std::vector<int> rowPositions_;
    std::array<Plane, GST_VIDEO_MAX_PLANES> planes_{};
    guint planeCount_ = 0;
};

}  // namespace orv::media
