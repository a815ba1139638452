#include "display/stamp/stamp_band.h"

#include <algorithm>

#include "display/stamp/overlay_text.h"

namespace orv {
namespace {

// Rows from the top that text drawn at the stamp's place can reach: its baseline, the descent
// below it, and the line thickness with the anti-aliased edge, with a margin to spare.
int StampRows(const CvFont& font, const char* text, int height) {
    CvSize size;
    int baseline = 0;
    cvGetTextSize(text, &font, &size, &baseline);
    const int thickness = std::max(font.thickness, 1);
    const int rows = OverlayTextMargin(height) + baseline + 2 * thickness + 4;
    return std::clamp(rows, 1, height);
}

uint8_t* BandRow(IplImage* band, int row) {
    return reinterpret_cast<uint8_t*>(band->imageData) +
           static_cast<size_t>(row) * static_cast<size_t>(band->widthStep);
}

}  // namespace

int StampBand::RowsFor(const CvFont& font, const char* text, int height) {
    return StampRows(font, text, height);
}

StampBand::~StampBand() {
    if (band_ != nullptr) {
        cvReleaseImage(&band_);
    }
}

IplImage* StampBand::Band(int width, int rows) {
    if (band_ != nullptr && (band_->width != width || band_->height != rows)) {
        cvReleaseImage(&band_);
    }
    if (band_ == nullptr) {
        band_ = cvCreateImage(cvSize(width, rows), IPL_DEPTH_8U, 3);
    }
    return band_;
}

bool StampBand::Draw(const CvFont& font, const char* text, int width, int height,
                     const ReadRow& read, const WriteRow& write) {
    if (width <= 0 || height <= 0 || text == nullptr) {
        return false;
    }
    const int rows = StampRows(font, text, height);
    IplImage* band = Band(width, rows);
    if (band == nullptr) {
        return false;
    }
    for (int r = 0; r < rows; ++r) {
        read(r, BandRow(band, r));
    }
    DrawTimeText(band, font, text, height);
    for (int r = 0; r < rows; ++r) {
        write(r, BandRow(band, r));
    }
    return true;
}

}  // namespace orv
