// Picks pixels of a raw frame within its own layout, so that only those pass the colour
// conversion and each converts to the bytes it has in the whole frame's conversion.
#pragma once

#include <gst/video/video.h>

#include <array>
#include <cstddef>
#include <vector>

namespace orv::media {

// A frame is sampled at the pixels (columns[i], rows[j]): lists of source pixel indices that do
// not decrease. The picked pixels are laid out in a smaller frame of the same layout where a
// pixel shares its chroma only with pixels of its own chroma sample in the source: pixels of
// one source chroma sample that follow each other in a list stay neighbours, and where the
// next picked pixel has other chroma the chroma block is filled up with copies of the last one.
// Every picked pixel so keeps its own luma and chroma, and a converter without chroma
// filtering, dithering or scaling gives it the bytes it gives it in the whole frame. Tables are
// made once by Prepare. One thread at a time.
class LayoutSampler {
  public:
    // Whether a layout can be sampled so: the packed 4:2:2 layouts (YUY2, UYVY, YVYU), and
    // layouts of 8-bit components where every plane is made of whole pixels (its components
    // share one pixel stride and one subsampling), no palette, no tiles.
    static bool Takes(const GstVideoInfo& layout);

    // Tables for frames of source's layout and size; target becomes the layout of the picked
    // pixels (same format, colour description kept). False for a layout Takes refuses, empty
    // lists or indices outside the frame.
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
    void SamplePacked422(const GstVideoFrame& source, GstVideoFrame* target) const;

    bool packed422_ = false;
    size_t lumaOffset_ = 0;     // packed 4:2:2: the first luma byte within a macropixel
    std::vector<int> columns_;  // per target column: its source column (luma pixels)
    std::vector<int> rows_;     // per target row: its source row
    std::vector<int> columnPositions_;
    std::vector<int> rowPositions_;
    std::array<Plane, GST_VIDEO_MAX_PLANES> planes_{};
    guint planeCount_ = 0;
};

}  // namespace orv::media
