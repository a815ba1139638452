// Nearest-neighbour resampling of a preview camera frame for the video texture, when the frame
// is larger than the window that shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

// Resamples a frame of fw x fh pixels of 4 bytes each (any channel order, kept as it is; rows
// frameStride bytes apart) into a W x H picture of the same pixels. Picture pixel (x, y), both
// counted from the first row's first pixel, is source pixel (sx, sy) with
// sx = trunc((x / W) * fw) and sy = trunc((y / H) * fh) in double precision (divide first);
// when fw = W and fh = H it is (x, y). The rows keep the frame's order. The sample positions
// are kept in tables that are rebuilt only when one of the four sizes changes, so a frame of
// unchanged sizes allocates nothing.
// One object per caller; not for concurrent use.
class FrameResampler {
  public:
    // Fills output, H rows of outputStep bytes (outputStep >= 4 * W; the caller guarantees that
    // the buffer holds outputStep * H bytes). Returns false and writes nothing when frame or
    // output is null, a size is not positive, a step is too small, frameBytes does not hold
    // fh rows (the last one 4 * fw bytes), or the sample tables cannot be allocated.
    bool Convert(const unsigned char* frame, size_t frameBytes, int fw, int fh, size_t frameStride,
                 unsigned char* output, int W, int H, size_t outputStep);

  private:
    // False when the tables cannot be allocated.
    bool PrepareTables(int fw, int fh, size_t frameStride, int W, int H);
    void CopyRow(const unsigned char* sourceRow, unsigned char* outputRow) const;

    int frameWidth_ = 0;
    int frameHeight_ = 0;
    size_t frameStride_ = 0;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    bool identityColumns_ = false;         // every output column is the same source column
    std::vector<uint32_t> columnOffsets_;  // per output column: byte offset in a source row
    std::vector<size_t> rowOffsets_;       // per output row: byte offset of its source row
};

}  // namespace orv
