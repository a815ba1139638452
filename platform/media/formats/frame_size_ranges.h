// The frame sizes of a device that scales its picture: its sizes come as ranges (an analogue
// capture card, a camera input with a scaler), which a walk over offered sizes cannot use. It
// offers here the common frame sizes its range holds, as a driver of such a device lists them
// elsewhere, and its largest. Pure arithmetic; any thread.
#pragma once

#include <vector>

namespace orv::media {

// Widths minWidth, minWidth + widthStep, ... up to maxWidth; heights the same.
struct SizeRange {
    int minWidth = 0;
    int maxWidth = 0;
    int widthStep = 1;
    int minHeight = 0;
    int maxHeight = 0;
    int heightStep = 1;
};

struct FrameSize {
    int width = 0;
    int height = 0;
};

// The common frame sizes (QQVGA to 4K, among them every capture size of the program) that lie
// on the range's grid, and the range's largest size; largest first, as drivers list discrete
// sizes. Empty for an empty range.
std::vector<FrameSize> SizesWithin(const SizeRange& range);

}  // namespace orv::media
