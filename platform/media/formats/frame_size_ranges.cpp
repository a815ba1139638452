/*
 * Turns a range of widths and heights into a short list of discrete sizes: the largest size on the
 * grid, then the table's sizes that fit it.
 */
#include "platform/media/formats/frame_size_ranges.h"

namespace orv::media {
namespace {

// Kept in descending order of area, because SizesWithin appends matches in table order and returns
// them largest first.
constexpr FrameSize kCommonSizes[] = {
    {3840, 2160}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1920, 1080}, {1600, 1200},
    {1280, 1024}, {1280, 960},  {1280, 720},  {1024, 768},  {800, 600},   {720, 576},
    {720, 480},   {640, 480},   {352, 288},   {320, 240},   {176, 144},   {160, 120},
};

bool OnGrid(int value, int minimum, int maximum, int step) {
    // The grid starts at the minimum, not at 0. Testing the step first also keeps a step of 0 out
    // of the remainder.
    return value >= minimum && value <= maximum && (step <= 1 || (value - minimum) % step == 0);
}

// The largest value on the grid.
int Largest(int minimum, int maximum, int step) {
    // From 48 to 725 in steps of 16, the remainder of 677 is 5, so the largest value is 720.
    return step <= 1 ? maximum : maximum - (maximum - minimum) % step;
}

}  // namespace

std::vector<FrameSize> SizesWithin(const SizeRange& range) {
    std::vector<FrameSize> sizes;
    if (range.minWidth > range.maxWidth || range.minHeight > range.maxHeight ||
        range.maxWidth <= 0 || range.maxHeight <= 0) {
        return sizes;
    }
    const FrameSize largest{Largest(range.minWidth, range.maxWidth, range.widthStep),
                            Largest(range.minHeight, range.maxHeight, range.heightStep)};
    sizes.push_back(largest);
    for (const FrameSize& size : kCommonSizes) {
        const bool within = OnGrid(size.width, range.minWidth, range.maxWidth, range.widthStep) &&
                            OnGrid(size.height, range.minHeight, range.maxHeight, range.heightStep);
        // The largest size is already in front, so it is skipped here to avoid listing it twice.
        if (within && (size.width != largest.width || size.height != largest.height)) {
            sizes.push_back(size);
        }
    }
    return sizes;
}

}  // namespace orv::media
