/*
 * Converts single rows between the two pixel layouts by swapping red and blue, and adds an opaque
 * alpha on the way to four bytes. BgrRowToRgba picks a vector loop where the processor has SSSE3;
 * that loop hands its last pixels to the portable one, so both give the same bytes.
 */
#include "display/picture/pixel_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORV_PIXEL_ROWS_SSSE3 1
#else
#define ORV_PIXEL_ROWS_SSSE3 0
#endif

namespace orv {
namespace {

constexpr uint8_t kOpaque = 255;

void BgrRowToRgbaPortable(const uint8_t* bgr, int width, uint8_t* rgba) {
    for (int x = 0; x < width; ++x, bgr += 3, rgba += 4) {
        rgba[0] = bgr[2];
        rgba[1] = bgr[1];
        rgba[2] = bgr[0];
        rgba[3] = kOpaque;
    }
}

#if ORV_PIXEL_ROWS_SSSE3
bool CpuHasSsse3() {
    return __builtin_cpu_supports("ssse3");
}

// Four pixels at a time from 16-byte loads that stay inside the row (12 bytes used), so the
// last pixels, whose load would run past the row, go one by one.
__attribute__((target("ssse3"))) void BgrRowToRgbaSsse3(const uint8_t* bgr, int width,
                                                        uint8_t* rgba) {
    // An index of -1 makes the shuffle write a zero byte, which the alpha mask then turns into
    // 255.
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    // A 16-byte load reaches into the sixth pixel, hence 6 and not 4. For width 9 one step
    // converts pixels 0 to 3, and the other five go through the portable loop.
    for (; x + 6 <= width; x += 4, bgr += 12, rgba += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba),
                         _mm_or_si128(_mm_shuffle_epi8(pixels, order), opaque));
    }
    BgrRowToRgbaPortable(bgr, width - x, rgba);
}
#endif

}  // namespace

void RgbaRowToBgr(const uint8_t* rgba, int width, uint8_t* bgr) {
    for (int x = 0; x < width; ++x, rgba += 4, bgr += 3) {
        bgr[0] = rgba[2];
        bgr[1] = rgba[1];
        bgr[2] = rgba[0];
    }
}

void BgrRowToRgba(const uint8_t* bgr, int width, uint8_t* rgba) {
#if ORV_PIXEL_ROWS_SSSE3
    static const bool hasSsse3 = CpuHasSsse3();
    if (hasSsse3) {
        BgrRowToRgbaSsse3(bgr, width, rgba);
        return;
    }
#endif
    BgrRowToRgbaPortable(bgr, width, rgba);
}

}  // namespace orv
