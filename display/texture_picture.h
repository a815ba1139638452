// The picture the video window shows, kept in the layout its texture takes without conversion.
// User-interface thread only.
#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

namespace orv {

// W x H pixels of 4 bytes (red, green, blue, 255), bottom row first: what a preview frame step
// uploads (GL_RGBA, GL_UNSIGNED_BYTE into the RGBA texture is a plain copy, where blue-green-red
// pixels would be converted one by one). The display image that snapshots read (blue, green,
// red, bottom row first) is made from it only when it is read.
class TexturePicture {
  public:
    TexturePicture() = default;
    ~TexturePicture();
    TexturePicture(const TexturePicture&) = delete;
    TexturePicture& operator=(const TexturePicture&) = delete;

    // Makes room for W x H pixels; allocates only when the size changes. False, holding no
    // picture, when a size is not positive or the memory cannot be had.
    bool Resize(int W, int H);

    unsigned char* Pixels() { return pixels_.data(); }
    const unsigned char* Pixels() const { return pixels_.data(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t RowBytes() const { return 4 * static_cast<size_t>(width_); }

    // Draws text exactly as DrawTimeText draws it into the same picture held top row first in
    // blue, green, red: only the top rows the text can reach (cvGetTextSize, with room for the
    // line thickness) are turned into such a picture, drawn on and written back. False when
    // there is no picture or the band image cannot be made.
    bool StampTime(const CvFont& font, const char* text);

    // Writes the picture into displayImage: blue, green, red, bottom row first. False, writing
    // nothing, when displayImage is not an 8-bit 3-channel image of the picture's size.
    bool CopyToDisplayImage(IplImage* displayImage) const;

  private:
    // The band image of rows x width_ pixels, made anew only when its size changes.
    IplImage* Band(int rows);

    std::vector<unsigned char> pixels_;
    int width_ = 0;
    int height_ = 0;
    IplImage* band_ = nullptr;  // the top rows, top row first, blue-green-red
};

}  // namespace orv
