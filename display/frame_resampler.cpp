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
constexpr size_t kOutputPixelBytes = 4;
constexpr uint32_t kOpaque = 0xFF000000u;  // alpha 255, the fourth byte of a picture pixel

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
    // Both are stored bottom row first: output row y shows source row sy.
    const size_t sourceRowBytes = kSourcePixelBytes * static_cast<size_t>(fw);
    for (int y = 0; y < H; ++y) {
        const int sy = sameSize ? y : SampleIndex(y, H, fh);
        rowOffsets_[y] = static_cast<size_t>(sy) * sourceRowBytes;
    }
    frameWidth_ = fw;
    frameHeight_ = fh;
    outputWidth_ = W;
    outputHeight_ = H;
    return true;
}

namespace {

// Blue, green, red, unused -> red, green, blue, 255 (pixels as little-endian words: the first
// byte is the lowest).
inline uint32_t TexturePixel(uint32_t bgrx) {
    return (bgrx >> 16 & 0xFFu) | (bgrx & 0xFF00u) | (bgrx & 0xFFu) << 16 | kOpaque;
}

void CopyRowPortable(const unsigned char* sourceRow, const uint32_t* offsets, int width,
                     unsigned char* out) {
    for (int x = 0; x < width; ++x, out += kOutputPixelBytes) {
        uint32_t pixel;
        std::memcpy(&pixel, sourceRow + offsets[x], sizeof(pixel));
        pixel = TexturePixel(pixel);
        std::memcpy(out, &pixel, sizeof(pixel));
    }
}

#if ORV_RESAMPLER_SSSE3
bool CpuHasSsse3() {
    return __builtin_cpu_supports("ssse3");
}

// SSSE3 row copy, four pixels at a time: gathered (or loaded in one piece for the source's own
// columns), reordered to red, green, blue and made opaque; the last width % 4 pixels one by one.
__attribute__((target("ssse3"))) void CopyRowSsse3(const unsigned char* sourceRow,
                                                   const uint32_t* offsets, bool identity,
                                                   int width, unsigned char* out) {
    const __m128i toRgb = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    int x = 0;
    for (; x + 4 <= width; x += 4, out += 4 * kOutputPixelBytes) {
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
                         _mm_or_si128(_mm_shuffle_epi8(pixels, toRgb), opaque));
    }
    CopyRowPortable(sourceRow, offsets + x, width - x, out);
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
    CopyRowPortable(sourceRow, columnOffsets_.data(), outputWidth_, outputRow);
}

}  // namespace orv
