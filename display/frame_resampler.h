// Nearest-neighbour conversion of a preview camera frame into the display image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core/core_c.h>

namespace orv {

// Converts a camera frame of fw x fh pixels (4 bytes each: blue, green, red, unused; rows of
// 4 * fw bytes, bottom row first) into a W x H picture of 3 bytes per pixel, top row first.
// Output pixel (x, H - 1 - y) is source pixel (sx, sy) with sx = trunc((x / W) * fw) and
// sy = trunc((y / H) * fh) in double precision (divide first); when fw = W and fh = H it is
// (x, y). The sample positions are kept in tables that are rebuilt only when one of the four
// sizes changes, so a frame of unchanged sizes allocates nothing.
// One object per caller; not for concurrent use.
class FrameResampler {
  public:
    // Fills output (8-bit unsigned, 3 channels, W x H taken from the image). Returns false and
    // writes nothing when frame or output is null, a size is not positive, output is not an
    // 8-bit 3-channel image with rows of at least 3 * W bytes, frameBytes < fw * fh * 4, or
    // the sample tables cannot be allocated.
    bool Convert(const unsigned char* frame, size_t frameBytes, int fw, int fh, IplImage* output);

    // The same into a raw buffer of H rows of outputStep bytes (outputStep >= 3 * W); the caller
    // guarantees that the buffer holds outputStep * H bytes.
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
    std::vector<size_t> rowOffsets_;       // per output row in memory order: source row offset
};

}  // namespace orv
