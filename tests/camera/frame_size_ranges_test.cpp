// A device that scales (its sizes come as ranges, as vivid's S-Video input or an analogue
// capture card offers them): it offers the common sizes its range holds, so that every
// capture size finds its own size, not whatever size the source settles on.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/devices/capture_sizes.h"
#include "platform/media/formats/frame_size_ranges.h"
#include "platform/media/formats/media_type_caps.h"

namespace orv::media {
namespace {

std::vector<std::string> Texts(const std::vector<FrameSize>& sizes) {
    std::vector<std::string> texts;
    for (const FrameSize& size : sizes) {
        texts.push_back(std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    return texts;
}

TEST(FrameSizeRanges, ARangeOffersItsLargestSizeAndTheCommonSizesOnItsGrid) {
    struct Case {
        SizeRange range;
        std::vector<std::string> sizes;
    };
    const Case cases[] = {
        // A PAL capture card's scaler.
        {{48, 768, 1, 32, 576, 1},
         {"768x576", "720x576", "720x480", "640x480", "352x288", "320x240", "176x144", "160x120"}},
        // Widths and heights in steps of 16 from 16: 160 x 120 is off the grid.
        {{16, 1280, 16, 16, 720, 16},
         {"1280x720", "720x576", "720x480", "640x480", "352x288", "320x240", "176x144"}},
        // Odd steps from an odd start leave no common size: the largest alone.
        {{33, 1001, 7, 33, 1001, 7}, {"999x999"}},
        {{640, 320, 1, 480, 480, 1}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Texts(SizesWithin(c.range)), c.sizes) << c.range.maxWidth;
    }
}

// vivid's S-Video input: every format from 16 x 16 to 16384 x 8640 in steps of 2, 25 fps.
TEST(FrameSizeRanges, EveryCaptureSizeFindsItsOwnSizeOnAScalingDevice) {
    gst_init(nullptr, nullptr);
    GstCaps* caps = gst_caps_from_string(
        "video/x-raw, format=YUY2, width=[ 16, 16384, 2 ], height=[ 16, 8640, 2 ], "
        "framerate=25/1; video/x-raw, format=NV12, width=[ 16, 16384, 2 ], "
        "height=[ 16, 8640, 2 ], framerate=25/1");
    ASSERT_NE(caps, nullptr);
    const std::vector<MediaType> types = MediaTypesOf(caps);
    gst_caps_unref(caps);
    std::vector<std::string> offered;
    for (const MediaType& type : types) {
        ASSERT_EQ(type.formatType, FormatType::VideoInfo);
        EXPECT_EQ(type.averageTimePerFrame, 400000) << "25 fps";
        offered.push_back(std::to_string(type.width) + "x" + std::to_string(type.height));
    }
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "16384x8640");
    EXPECT_EQ(types.front().subtype, "YUY2");
    for (const CaptureSizeEntry& entry : CaptureSizeTable()) {
        const FrameSizeRequest request =
            ChooseFrameSizeRequest(offered, entry.captureWidth, entry.captureHeight);
        EXPECT_EQ(request.width, entry.captureWidth) << entry.labelPrefix;
        EXPECT_EQ(request.height, entry.captureHeight) << entry.labelPrefix;
    }
}

}  // namespace
}  // namespace orv::media
