#include "display/stamp/stamp_mask.h"

#include "display/stamp/overlay_text.h"

namespace orv {
namespace {

// The stamp's colour on blue, green, red (DrawTimeText's cvScalar(10, 10, 255, 0)).
constexpr int kStampColour[3] = {10, 10, 255};

}  // namespace

StampMask::StampMask(const CvFont& font, int width, int height) : font_(font) {
    if (width > 0 && height > 0) {
        mask_ = cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 1);
    }
}

StampMask::~StampMask() {
    if (mask_ != nullptr) {
        cvReleaseImage(&mask_);
    }
}

// The mask is rendered with the stamp's own font and place at full coverage (255), so that each
// pixel's value is how far the drawing would move that pixel toward the colour.
void StampMask::Render(const char* text) {
    text_ = text;
    covered_.clear();
    cvSetZero(mask_);
    const int margin = OverlayTextMargin(mask_->height);
    cvPutText(mask_, text, cvPoint(margin, margin), &font_, cvScalarAll(255));
    for (int y = 0; y < mask_->height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(mask_->imageData) +
                          static_cast<size_t>(y) * mask_->widthStep;
        for (int x = 0; x < mask_->width; ++x) {
            if (row[x] != 0) {
                covered_.push_back({static_cast<uint32_t>(x), static_cast<uint32_t>(y), row[x]});
            }
        }
    }
}

void StampMask::Draw(const char* text, uint8_t* topRowFirst, size_t stride) {
    if (mask_ == nullptr || text == nullptr || topRowFirst == nullptr) {
        return;
    }
    if (text_ != text) {
        Render(text);
    }
    for (const Covered& pixel : covered_) {
        uint8_t* bgr = topRowFirst + pixel.y * stride + pixel.x * 3;
        for (int c = 0; c < 3; ++c) {
            const int moved = (kStampColour[c] - bgr[c]) * pixel.coverage;
            bgr[c] = static_cast<uint8_t>(bgr[c] + (moved + (moved >= 0 ? 127 : -127)) / 255);
        }
    }
}

}  // namespace orv
