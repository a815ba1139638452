/*
 * Resamples four-byte pixels by looking up precomputed byte offsets, one table for columns and one
 * for rows. Convert validates the sizes, has PrepareTables rebuild the tables if any size or the
 * stride differs from the last call, then writes the output row by row. The object carries the
 * tables and the sizes they were built for from one call to the next.
 */
#include "display/picture/frame_resampler.h"

#include <cstring>
#include <limits>
#include <new>

#include "display/picture/nearest_sample.h"

namespace orv {

namespace {

constexpr size_t kPixelBytes = 4;

// Also keeps a source row's byte offsets within the 32-bit column table.
bool FrameFits(size_t frameBytes, int fw, int fh, size_t frameStride) {
    const size_t width = static_cast<size_t>(fw);
    const size_t height = static_cast<size_t>(fh);
    // Convert has already refused sizes that are not positive, so the division by height is
    // defined. Bounding stride times height this way keeps the sum below from wrapping around.
    if (width > std::numeric_limits<uint32_t>::max() / kPixelBytes ||
        frameStride < width * kPixelBytes ||
        frameStride > (std::numeric_limits<size_t>::max() - width * kPixelBytes) / height) {
        return false;
    }
    return frameBytes >= (height - 1) * frameStride + width * kPixelBytes;
}

}  // namespace

bool FrameResampler::Convert(const unsigned char* frame, size_t frameBytes, int fw, int fh,
                             size_t frameStride, unsigned char* output, int W, int H,
                             size_t outputStep) {
    if (frame == nullptr || output == nullptr || fw <= 0 || fh <= 0 || W <= 0 || H <= 0 ||
        outputStep < kPixelBytes * static_cast<size_t>(W) ||
        !FrameFits(frameBytes, fw, fh, frameStride)) {
        return false;
    }
    if (!PrepareTables(fw, fh, frameStride, W, H)) {
        return false;
    }
    const size_t rowBytes = kPixelBytes * static_cast<size_t>(W);
    unsigned char* outputRow = output;
    for (int r = 0; r < H; ++r, outputRow += outputStep) {
        // When enlarging, neighbouring output rows often share a source row, and the finished one
        // is copied instead of sampled again. A frame of 2 rows made into 4 has offsets 0, 0, S, S
        // for stride S, so rows 1 and 3 are copies.
        if (r > 0 && rowOffsets_[r] == rowOffsets_[r - 1]) {
            std::memcpy(outputRow, outputRow - outputStep, rowBytes);
        } else {
            CopyRow(frame + rowOffsets_[r], outputRow);
        }
    }
    return true;
}

bool FrameResampler::PrepareTables(int fw, int fh, size_t frameStride, int W, int H) {
    if (fw == frameWidth_ && fh == frameHeight_ && frameStride == frameStride_ &&
        W == outputWidth_ && H == outputHeight_) {
        return true;
    }
    // Clearing the sizes first means that a failed allocation cannot leave half-resized tables
    // that a later call takes for valid ones: Convert never passes a size of zero.
    frameWidth_ = frameHeight_ = outputWidth_ = outputHeight_ = 0;
    frameStride_ = 0;
    try {
        columnOffsets_.resize(static_cast<size_t>(W));
        rowOffsets_.resize(static_cast<size_t>(H));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool sameSize = fw == W && fh == H;
    identityColumns_ = true;
    for (int x = 0; x < W; ++x) {
        const int sx = sameSize ? x : SampleIndex(x, W, fw);
        columnOffsets_[x] = static_cast<uint32_t>(sx * kPixelBytes);
        // Tested per column rather than by comparing widths, since the rule can also give x when
        // they differ: 5 source columns into 4 give 0, 1, 2, 3, so one copy of the row's start is
        // right.
        identityColumns_ = identityColumns_ && sx == x;
    }
    for (int y = 0; y < H; ++y) {
        const int sy = sameSize ? y : SampleIndex(y, H, fh);
        rowOffsets_[y] = static_cast<size_t>(sy) * frameStride;
    }
    frameWidth_ = fw;
    frameHeight_ = fh;
    frameStride_ = frameStride;
    outputWidth_ = W;
    outputHeight_ = H;
    return true;
}

// Columns that are the source's own (equal widths) are one copy.
void FrameResampler::CopyRow(const unsigned char* sourceRow, unsigned char* outputRow) const {
    if (identityColumns_) {
        std::memcpy(outputRow, sourceRow, kPixelBytes * static_cast<size_t>(outputWidth_));
        return;
    }
    const uint32_t* offsets = columnOffsets_.data();
    for (int x = 0; x < outputWidth_; ++x, outputRow += kPixelBytes) {
        std::memcpy(outputRow, sourceRow + offsets[x], kPixelBytes);
    }
}

}  // namespace orv
