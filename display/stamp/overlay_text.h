// The date/time stamp drawn into the picture: its text, font and place.
// Pure functions over OpenCV images; safe on any thread for images that thread owns.
#pragma once

#include <cstddef>
#include <ctime>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

namespace orv {

// Writes "%d-%d-%d %d:%d:%d" (year, month 1..12, day, hour, minute, second, no leading zeros,
// e.g. "2025-1-1 0:0:9") into out. Returns false when out is null, size is 0 or the text does
// not fit; a text that does not fit is cut short, and out is always terminated when size > 0.
bool FormatTimeText(const std::tm& time, char* out, size_t size);

// Distance of the text's bottom-left corner from the picture's left and top edges: H / 20
// truncated (12 at 240 lines, 24 at 480, 76 at 1536).
int OverlayTextMargin(int H);

// The stamp's font for a W x H picture: Hershey complex, scales 0.4 * W / 320 across and
// 0.4 * H / 240 up, no shear, thickness W / 320 truncated, anti-aliased lines.
void InitOverlayFont(CvFont* font, int W, int H);

// Draws text in red (cvScalar(10, 10, 255, 0) on blue-green-red channels) with its bottom-left
// corner at (p, p), p = OverlayTextMargin(image height). The image must hold the picture top
// row first. Does nothing when image or text is null.
void DrawTimeText(IplImage* topRowFirst, const CvFont& font, const char* text);

// The same into topRows, the top rows of a picture pictureHeight rows high (top row first): the
// text lands where it lands in the whole picture, p = OverlayTextMargin(pictureHeight).
void DrawTimeText(IplImage* topRows, const CvFont& font, const char* text, int pictureHeight);

}  // namespace orv
