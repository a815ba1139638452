/*
 * Formats a time, sizes a font from the picture and draws the text at a margin taken from the
 * picture's height. Font scale and margin both grow with the picture, so the stamp keeps its
 * proportions at different capture sizes. The whole-image DrawTimeText passes its own height to
 * the four-argument one, so both place text by the same arithmetic.
 */
#include "display/stamp/overlay_text.h"

#include <cstdio>

namespace orv {

namespace {
constexpr int kCalendarYearBase = 1900;
constexpr int kMarginDivisor = 20;
constexpr double kFontScale = 0.4;
constexpr int kFontReferenceWidth = 320;
constexpr int kFontReferenceHeight = 240;
}  // namespace

bool FormatTimeText(const std::tm& time, char* out, size_t size) {
    if (out == nullptr || size == 0) {
        return false;
    }
    const int length =
        std::snprintf(out, size, "%d-%d-%d %d:%d:%d", time.tm_year + kCalendarYearBase,
                      time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    // snprintf returns the length the full text needs without its terminator, so a length equal to
    // size already means a cut text.
    return length >= 0 && static_cast<size_t>(length) < size;
}

int OverlayTextMargin(int H) {
    return H / kMarginDivisor;
}

void InitOverlayFont(CvFont* font, int W, int H) {
    if (font == nullptr) {
        return;
    }
    const double hscale = kFontScale * W / kFontReferenceWidth;
    const double vscale = kFontScale * H / kFontReferenceHeight;
    // Whole division: 640 columns give 2, 1000 give 3.
    const int thickness = W / kFontReferenceWidth;
    cvInitFont(font, CV_FONT_HERSHEY_COMPLEX, hscale, vscale, 0, thickness, CV_AA);
}

void DrawTimeText(IplImage* topRowFirst, const CvFont& font, const char* text) {
    if (topRowFirst != nullptr) {
        DrawTimeText(topRowFirst, font, text, topRowFirst->height);
    }
}

void DrawTimeText(IplImage* topRows, const CvFont& font, const char* text, int pictureHeight) {
    if (topRows == nullptr || text == nullptr) {
        return;
    }
    const int p = OverlayTextMargin(pictureHeight);
    cvPutText(topRows, text, cvPoint(p, p), &font, cvScalar(10, 10, 255, 0));
}

}  // namespace orv
