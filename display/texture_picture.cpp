/*
 * Holds a four-byte pixel buffer, bottom row first, and converts rows to and from blue-green-red
 * only where an OpenCV image needs them. Resize must succeed before pixels are filled in;
 * StampTime then changes the top rows in place through a reused band image, so a display image
 * copied afterwards carries the stamp. A width of zero means there is no picture, and both
 * StampTime and CopyToDisplayImage test for it first.
 */
#include "display/texture_picture.h"

#include <algorithm>
#include <new>

#include "display/overlay_text.h"

namespace orv {
namespace {

constexpr size_t kPicturePixelBytes = 4;
constexpr size_t kImagePixelBytes = 3;
constexpr unsigned char kOpaque = 255;

// Red, green, blue, 255 -> blue, green, red.
void ToImageRow(const unsigned char* picture, int width, unsigned char* image) {
    for (int x = 0; x < width; ++x, picture += kPicturePixelBytes, image += kImagePixelBytes) {
        image[0] = picture[2];
        image[1] = picture[1];
        image[2] = picture[0];
    }
}

// Blue, green, red -> red, green, blue, 255.
void ToPictureRow(const unsigned char* image, int width, unsigned char* picture) {
    for (int x = 0; x < width; ++x, picture += kPicturePixelBytes, image += kImagePixelBytes) {
        picture[0] = image[2];
        picture[1] = image[1];
        picture[2] = image[0];
        picture[3] = kOpaque;
    }
}

bool IsImageOfSize(const IplImage* image, int width, int height) {
    // OpenCV may pad rows, so a row step above 3 * width is accepted and only a smaller one is
    // refused.
    return image != nullptr && image->depth == IPL_DEPTH_8U && image->nChannels == 3 &&
           image->imageData != nullptr && image->width == width && image->height == height &&
           image->widthStep >= static_cast<int>(kImagePixelBytes) * width;
}

unsigned char* ImageRow(IplImage* image, int row) {
    return reinterpret_cast<unsigned char*>(image->imageData) +
           static_cast<size_t>(row) * static_cast<size_t>(image->widthStep);
}

// Rows from the top that text drawn at the stamp's place can reach: its baseline, the descent
// below it, and the line thickness with the anti-aliased edge, with a margin to spare.
int StampRows(const CvFont& font, const char* text, int height) {
    CvSize size;
    int baseline = 0;
    cvGetTextSize(text, &font, &size, &baseline);
    const int thickness = std::max(font.thickness, 1);
    // At 480 rows and thickness 2 this is 24 + baseline + 4 + 4, so 32 rows plus the descent. The
    // clamp keeps the band inside a very low picture.
    const int rows = OverlayTextMargin(height) + baseline + 2 * thickness + 4;
    return std::clamp(rows, 1, height);
}

}  // namespace

TexturePicture::~TexturePicture() {
    if (band_ != nullptr) {
        cvReleaseImage(&band_);
    }
}

bool TexturePicture::Resize(int W, int H) {
    if (W == width_ && H == height_ && W > 0 && H > 0) {
        return true;
    }
    // Cleared before anything can fail, so a failed call leaves no picture instead of the old size
    // over a changed buffer.
    width_ = height_ = 0;
    if (W <= 0 || H <= 0) {
        return false;
    }
    try {
        pixels_.resize(kPicturePixelBytes * static_cast<size_t>(W) * static_cast<size_t>(H));
    } catch (const std::bad_alloc&) {
        pixels_.clear();
        return false;
    }
    width_ = W;
    height_ = H;
    return true;
}

IplImage* TexturePicture::Band(int rows) {
    if (band_ != nullptr && (band_->width != width_ || band_->height != rows)) {
        // cvReleaseImage also sets band_ to null, which is what makes the next test create the new
        // band.
        cvReleaseImage(&band_);
    }
    if (band_ == nullptr) {
        band_ = cvCreateImage(cvSize(width_, rows), IPL_DEPTH_8U, 3);
    }
    return band_;
}

// The picture's top row is its last in memory: band row r is picture memory row height_ - 1 - r.
bool TexturePicture::StampTime(const CvFont& font, const char* text) {
    if (width_ == 0 || text == nullptr) {
        return false;
    }
    const int rows = StampRows(font, text, height_);
    IplImage* band = Band(rows);
    if (band == nullptr) {
        return false;
    }
    for (int r = 0; r < rows; ++r) {
        ToImageRow(Pixels() + (height_ - 1 - r) * RowBytes(), width_, ImageRow(band, r));
    }
    // The whole picture's height is passed because the margin comes from it: 480 gives 24, while a
    // band 40 rows high would give 2.
    DrawTimeText(band, font, text, height_);
    for (int r = 0; r < rows; ++r) {
        ToPictureRow(ImageRow(band, r), width_, Pixels() + (height_ - 1 - r) * RowBytes());
    }
    return true;
}

bool TexturePicture::CopyToDisplayImage(IplImage* displayImage) const {
    if (width_ == 0 || !IsImageOfSize(displayImage, width_, height_)) {
        return false;
    }
    // Both sides hold the bottom row first, so rows keep their index and only the channels change.
    for (int row = 0; row < height_; ++row) {
        ToImageRow(Pixels() + row * RowBytes(), width_, ImageRow(displayImage, row));
    }
    return true;
}

}  // namespace orv
