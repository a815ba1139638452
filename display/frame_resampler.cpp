#include "display/frame_resampler.h"

#include <cstring>
#include <limits>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORV_RESAMPLER_SSSE3 1
#else
#define ORV_RESAMPLER_SSSE3 0
#endif

#include "display/nearest_sample.h"

namespace orv {

namespace {

// Pixels are packed as little-endian words: blue is the lowest byte.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian byte order expected");

constexpr size_t kSourcePixelBytes = 4;
constexpr size_t kOutputPixelBytes = 3;

// Also keeps a source row's byte offsets within the 32-bit column table.
bool FrameFits(size_t frameBytes, int fw, int fh) {
    const size_t width = static_cast<size_t>(fw);
    const size_t height = static_cast<size_t>(fh);
    if (width > std::numeric_limits<uint32_t>::max() / kSourcePixelBytes ||
        width > std::numeric_limits<size_t>::max() / kSourcePixelBytes / height) {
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
    if (!PrepareTables(fw, fh, W, H)) {
        return false;
    }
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

bool FrameResampler::PrepareTables(int fw, int fh, int W, int H) {
    if (fw == frameWidth_ && fh == frameHeight_ && W == outputWidth_ && H == outputHeight_) {
        return true;
    }
    frameWidth_ = frameHeight_ = outputWidth_ = outputHeight_ = 0;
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
        columnOffsets_[x] = static_cast<uint32_t>(sx * kSourcePixelBytes);
        identityColumns_ = identityColumns_ && sx == x;
    }
    // Output row r shows picture row y = H - 1 - r; the source's row sy is its sy-th in memory.
    const size_t sourceRowBytes = kSourcePixelBytes * static_cast<size_t>(fw);
    for (int r = 0; r < H; ++r) {
        const int y = H - 1 - r;
        const int sy = sameSize ? y : SampleIndex(y, H, fh);
        rowOffsets_[r] = static_cast<size_t>(sy) * sourceRowBytes;
    }
    frameWidth_ = fw;
    frameHeight_ = fh;
    outputWidth_ = W;
    outputHeight_ = H;
    return true;
}

namespace {

// Packs four BGRx words into 12 bytes of BGR at out.
inline void PackFourPixels(const uint32_t (&p)[4], unsigned char* out) {
    const uint64_t low = (p[0] & 0xFFFFFFu) | (static_cast<uint64_t>(p[1] & 0xFFFFFFu) << 24) |
                         (static_cast<uint64_t>(p[2] & 0xFFFFu) << 48);
    const uint32_t high = (p[2] >> 16 & 0xFFu) | (p[3] << 8);
    std::memcpy(out, &low, sizeof(low));
    std::memcpy(out + sizeof(low), &high, sizeof(high));
}

// Portable row copy: four pixels at a time, the rest as 3 bytes each, so nothing is written
// past the row.
void CopyRowPortable(const unsigned char* sourceRow, const uint32_t* offsets, bool identity,
                     int width, unsigned char* out) {
    int x = 0;
    uint32_t p[4];
    for (; x + 4 <= width; x += 4, out += 4 * kOutputPixelBytes) {
        if (identity) {
            std::memcpy(p, sourceRow + x * kSourcePixelBytes, sizeof(p));
        } else {
            for (int i = 0; i < 4; ++i) {
                std::memcpy(&p[i], sourceRow + offsets[x + i], sizeof(uint32_t));
            }
        }
        PackFourPixels(p, out);
    }
    for (; x < width; ++x, out += kOutputPixelBytes) {
        std::memcpy(out, sourceRow + offsets[x], kOutputPixelBytes);
    }
}

#if ORV_RESAMPLER_SSSE3
bool CpuHasSsse3() {
    return __builtin_cpu_supports("ssse3");
}

// SSSE3 row copy: four source pixels are shuffled into 12 bytes and stored as 16, the last
// 4 bytes being overwritten by the next group; the groups stop 6 pixels before the row's end
// so that no store passes it, and the rest goes 3 bytes at a time.
__attribute__((target("ssse3"))) void CopyRowSsse3(const unsigned char* sourceRow,
                                                   const uint32_t* offsets, bool identity,
                                                   int width, unsigned char* out) {
    const __m128i dropFourthBytes =
        _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= width; x += 4, out += 4 * kOutputPixelBytes) {
        __m128i pixels;
        if (identity) {
            pixels = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(sourceRow + x * kSourcePixelBytes));
        } else {
            uint32_t p[4];
            for (int i = 0; i < 4; ++i) {
                std::memcpy(&p[i], sourceRow + offsets[x + i], sizeof(uint32_t));
            }
            pixels = _mm_setr_epi32(static_cast<int>(p[0]), static_cast<int>(p[1]),
                                    static_cast<int>(p[2]), static_cast<int>(p[3]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(pixels, dropFourthBytes));
    }
    for (; x < width; ++x, out += kOutputPixelBytes) {
        std::memcpy(out, sourceRow + offsets[x], kOutputPixelBytes);
    }
}
#endif

}  // namespace

// Columns that are the source's own (equal widths) are read in sequence.
void FrameResampler::CopyRow(const unsigned char* sourceRow, unsigned char* outputRow) const {
#if ORV_RESAMPLER_SSSE3
    static const bool hasSsse3 = CpuHasSsse3();
    if (hasSsse3) {
        CopyRowSsse3(sourceRow, columnOffsets_.data(), identityColumns_, outputWidth_, outputRow);
        return;
    }
#endif
    CopyRowPortable(sourceRow, columnOffsets_.data(), identityColumns_, outputWidth_, outputRow);
}

}  // namespace orv
