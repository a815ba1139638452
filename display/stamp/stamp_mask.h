// The date/time stamp, drawn into frame after frame: the text is rendered once each time it
// changes, as a coverage mask, and each frame only blends the covered pixels toward the
// stamp's colour. Drawing a text of one colour with anti-aliasing blends each pixel toward that
// colour by its coverage, so the result is the frame that DrawTimeText would give (within a few
// levels: direct drawing rounds once for each overlapping stroke), at a small part of its cost.
// One thread at a time.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class StampMask {
  public:
    // For upright pictures of width x height, 3 bytes per pixel (blue, green, red).
    StampMask(const CvFont& font, int width, int height);
    ~StampMask();
    StampMask(const StampMask&) = delete;
    StampMask& operator=(const StampMask&) = delete;

    // Draws text as DrawTimeText places it into the picture (top row first, rows stride bytes
    // apart, at least width * 3 bytes each); the picture must hold height rows.
    void Draw(const char* text, uint8_t* topRowFirst, size_t stride);

  private:
    struct Covered {
        uint32_t x;
        uint32_t y;
        uint8_t coverage;  // 0..255
    };
    void Render(const char* text);

    const CvFont font_;
    IplImage* mask_ = nullptr;  // width x height, one channel; the rendered text
    std::string text_;          // the text the mask holds
    std::vector<Covered> covered_;
};

}  // namespace orv
