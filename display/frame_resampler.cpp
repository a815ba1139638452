#include "display/frame_resampler.h"

#include <cstring>
#include <limits>

namespace orv {

namespace {

constexpr size_t kSourcePixelBytes = 4;
constexpr size_t kOutputPixelBytes = 3;

// trunc((i / outputCount) * sourceCount) in double precision, kept inside the source.
int SampleIndex(int i, int outputCount, int sourceCount) {
    const int index =
        static_cast<int>((static_cast<double>(i) / outputCount) * static_cast<double>(sourceCount));
    return index < sourceCount ? index : sourceCount - 1;
}

bool FrameFits(size_t frameBytes, int fw, int fh) {
    const size_t width = static_cast<size_t>(fw);
    const size_t height = static_cast<size_t>(fh);
    if (width > std::numeric_limits<size_t>::max() / kSourcePixelBytes / height) {
        return false;
    }
    return frameBytes >= width * height * kSourcePixelBytes;
}

}  // namespace

bool FrameResampler::Convert(const unsigned char* frame, size_t frameBytes, int fw, int fh,
                             IplImage* output) {
    if (output == nullptr || output->depth != IPL_DEPTH_8U || output->nChannels != 3 ||
        output->imageData == nullptr || output->width <= 0 || output->height <= 0 ||
        output->widthStep < 0) {
        return false;
    }
    const size_t step = static_cast<size_t>(output->widthStep);
    if (step < kOutputPixelBytes * static_cast<size_t>(output->width) ||
        static_cast<size_t>(output->imageSize) < step * static_cast<size_t>(output->height)) {
        return false;
    }
    return Convert(frame, frameBytes, fw, fh, reinterpret_cast<unsigned char*>(output->imageData),
                   output->width, output->height, step);
}

bool FrameResampler::Convert(const unsigned char* frame, size_t frameBytes, int fw, int fh,
                             unsigned char* output, int W, int H, size_t outputStep) {
    if (frame == nullptr || output == nullptr || fw <= 0 || fh <= 0 || W <= 0 || H <= 0 ||
        outputStep < kOutputPixelBytes * static_cast<size_t>(W) || !FrameFits(frameBytes, fw, fh)) {
        return false;
    }
    PrepareTables(fw, fh, W, H);
    const size_t rowBytes = kOutputPixelBytes * static_cast<size_t>(W);
    unsigned char* outputRow = output;
    for (int r = 0; r < H; ++r, outputRow += outputStep) {
        if (r > 0 && rowOffsets_[r] == rowOffsets_[r - 1]) {
            std::memcpy(outputRow, outputRow - outputStep, rowBytes);
        } else {
            CopyRow(frame + rowOffsets_[r], outputRow);
        }
    }
    return true;
}

void FrameResampler::PrepareTables(int fw, int fh, int W, int H) {
    if (fw == frameWidth_ && fh == frameHeight_ && W == outputWidth_ && H == outputHeight_) {
        return;
    }
    const bool sameSize = fw == W && fh == H;
    columnOffsets_.resize(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) {
        const int sx = sameSize ? x : SampleIndex(x, W, fw);
        columnOffsets_[x] = static_cast<uint32_t>(sx * kSourcePixelBytes);
    }
    // Output row r shows picture row y = H - 1 - r; the source's row sy is its sy-th in memory.
    const size_t sourceRowBytes = kSourcePixelBytes * static_cast<size_t>(fw);
    rowOffsets_.resize(static_cast<size_t>(H));
    for (int r = 0; r < H; ++r) {
        const int y = H - 1 - r;
        const int sy = sameSize ? y : SampleIndex(y, H, fh);
        rowOffsets_[r] = static_cast<size_t>(sy) * sourceRowBytes;
    }
    frameWidth_ = fw;
    frameHeight_ = fh;
    outputWidth_ = W;
    outputHeight_ = H;
}

// Each pixel is moved as one 4-byte word whose last byte the next pixel overwrites; the last
// pixel of the row is moved as 3 bytes so that nothing is written past the row.
void FrameResampler::CopyRow(const unsigned char* sourceRow, unsigned char* outputRow) const {
    const uint32_t* offsets = columnOffsets_.data();
    const int last = outputWidth_ - 1;
    unsigned char* out = outputRow;
    for (int x = 0; x < last; ++x, out += kOutputPixelBytes) {
        std::memcpy(out, sourceRow + offsets[x], sizeof(uint32_t));
    }
    std::memcpy(out, sourceRow + offsets[last], kOutputPixelBytes);
}

}  // namespace orv
