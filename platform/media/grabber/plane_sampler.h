// Nearest-neighbour reduction of a raw frame within its own layout, plane by plane.
#pragma once

#include <gst/video/video.h>

#include <array>
#include <cstddef>
#include <vector>

namespace orv::media {

// Picks, for every pixel of a smaller frame of the same layout, the source pixel the display's
// nearest rule names (index trunc((i / count) * sourceCount) in double precision), in each
// plane at that plane's own size: the chroma of a subsampled layout is picked by the same
// rule at the chroma planes' size. Tables are made once by Prepare. One thread at a time.
class PlaneSampler {
  public:
    // Whether a layout can be sampled so: 8-bit components, every plane made of whole pixels
    // (its components share one pixel stride and one subsampling), no palette, no tiles.
    static bool Takes(const GstVideoInfo& layout);

    // Tables for frames of source's layout and size into target's size (same format). False
    // for a layout Takes refuses or sizes that are not positive.
    bool Prepare(const GstVideoInfo& source, const GstVideoInfo& target);
    // Fills target from source; both must have the layouts Prepare was given.
    void Sample(const GstVideoFrame& source, GstVideoFrame* target) const;

  private:
    struct Plane {
        size_t pixelBytes = 0;
        std::vector<size_t> columnOffsets;  // byte offset within a source row, per target pixel
        std::vector<int> sourceRows;        // source row, per target row
    };
    std::array<Plane, GST_VIDEO_MAX_PLANES> planes_{};
    guint planeCount_ = 0;
};

}  // namespace orv::media
