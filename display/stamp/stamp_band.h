// The date/time stamp drawn into the top rows of a picture only: the rows the text can reach
// are copied into a band image (top row first, blue, green, red), drawn on with DrawTimeText
// as the whole picture would be, and copied back. User-interface thread (one object each).
#pragma once

#include <cstdint>
#include <functional>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

namespace orv {

class StampBand {
  public:
    StampBand() = default;
    ~StampBand();
    StampBand(const StampBand&) = delete;
    StampBand& operator=(const StampBand&) = delete;

    // Reads picture row r (from the top) into a band row of 3 * width bytes, blue-green-red.
    using ReadRow = std::function<void(int r, uint8_t* bgr)>;
    // Writes a drawn band row back as picture row r (from the top).
    using WriteRow = std::function<void(int r, const uint8_t* bgr)>;

    // Draws text with font into a width x height picture exactly as DrawTimeText draws it into
    // the whole picture held top row first in blue, green, red: only the top rows the text can
    // reach (cvGetTextSize, with room for the line thickness) are read, drawn on and written
    // back. False when a size is not positive, text is null or the band cannot be made.
    bool Draw(const CvFont& font, const char* text, int width, int height, const ReadRow& read,
              const WriteRow& write);

    // The rows from the top that Draw reads and writes for text drawn with font into a picture
    // of height rows.
    static int RowsFor(const CvFont& font, const char* text, int height);

    // The rows the last Draw read and wrote.
    int Rows() const { return band_ != nullptr ? band_->height : 0; }

  private:
    IplImage* Band(int width, int rows);  // made anew only when its size changes
    IplImage* band_ = nullptr;
};

}  // namespace orv
