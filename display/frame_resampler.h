// Nearest-neighbour conversion of a preview camera frame into the picture the video texture
// takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

// Converts a camera frame of fw x fh pixels (4 bytes each: blue, green, red, unused; rows of
// 4 * fw bytes, bottom row first) into a W x H picture in the texture's layout: 4 bytes per
// pixel (red, green, blue, 255), bottom row first, which GL takes as it is. Picture pixel
// (x, y), both counted from the bottom left, is source pixel (sx, sy) with
// sx = trunc((x / W) * fw) and sy = trunc((y / H) * fh) in double precision (divide first);
// when fw = W and fh = H it is (x, y). The rows are never turned: the picture keeps the
// frame's bottom-up order. The sample positions are kept in tables that are rebuilt only when
// one of the four sizes changes, so a frame of unchanged sizes allocates nothing.
// One object per caller; not for concurrent use.
class FrameResampler {
  public:
    // Fills output, H rows of outputStep bytes (outputStep >= 4 * W; the caller guarantees that
    // the buffer holds outputStep * H bytes). Returns false and writes nothing when frame or
    // output is null, a size is not positive, outputStep is too small, frameBytes < fw * fh * 4,
    // or the sample tables cannot be allocated.
    bool Convert(const unsigned char* frame, size_t frameBytes, int fw, int fh,
                 unsigned char* output, int W, int H, size_t outputStep);

  private:
    // False when the tables cannot be allocated.
    bool PrepareTables(int fw, int fh, int W, int H);
    void CopyRow(const unsigned char* sourceRow, unsigned char* outputRow) const;

    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    bool identityColumns_ = false;         // every output column is the same source column
    std::vector<uint32_t> columnOffsets_;  // per output column: byte offset in a source row
    std::vector<size_t> rowOffsets_;       // per output row: byte offset of its source row
};

}  // namespace orv
