// How the platform ranks a camera's offered formats, and which one it delivers for a size the
// camera does not offer.
#include "platform/media/formats/capture_order.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv::media {
namespace {

// "MJPG 1600x1200@30": subtype, size and frames per second (0: not known); "audio" for a
// type without a frame size.
MediaType Type(const std::string& text) {
    // For "audio" only majorType is set. Text() recognises such a type by its formatType, which
    // must therefore not be VideoInfo by default.
    MediaType type;
    if (text == "audio") {
        type.majorType = MajorType::Audio;
        return type;
    }
    int width = 0;
    int height = 0;
    int fps = 0;
    char subtype[8] = {};
    // At most 7 characters fit in subtype beside the terminator. A count other than 4 means that a
    // table entry of the test is misspelt, and the message names it.
    EXPECT_EQ(std::sscanf(text.c_str(), "%7s %dx%d@%d", subtype, &width, &height, &fps), 4) << text;
    // This replaces the whole type, so the compressed flag and the frame time have to be set after
    // it.
    type = VideoType(subtype, width, height);
    type.compressed = type.subtype == kSubtypeMjpg;
    // The time is in units of 100 ns: 30 frames per second become 10000000 / 30 = 333333. A rate
    // of 0 stays 0 and is never divided by.
    type.averageTimePerFrame = fps > 0 ? 10000000 / fps : 0;
    return type;
}

std::vector<MediaType> Types(const std::vector<std::string>& texts) {
    std::vector<MediaType> types;
    for (const std::string& text : texts) {
        types.push_back(Type(text));
    }
    return types;
}

std::string Text(const MediaType& type) {
    if (type.formatType != FormatType::VideoInfo) {
        return "audio";
    }
    // Reverses the division in Type(). That one rounded the time down, so the rate comes back
    // whole: 10000000 / 333333 is 30 and 10000000 / 666666 is 15.
    const int fps =
        type.averageTimePerFrame > 0 ? static_cast<int>(10000000 / type.averageTimePerFrame) : 0;
    return type.subtype + " " + std::to_string(type.width) + "x" + std::to_string(type.height) +
           "@" + std::to_string(fps);
}

std::vector<std::string> Texts(const std::vector<MediaType>& types) {
    std::vector<std::string> texts;
    for (const MediaType& type : types) {
        texts.push_back(Text(type));
    }
    return texts;
}

// In the expected lists the formats of one size only trade places among the positions which that
// size already held. In the first case 1600x1200 holds positions 0 and 2: MJPG at 30 moves to 0
// and YUY2 at 5 to 2, while 640x480 keeps 1 and 3.
TEST(CaptureOrderTest, EachSizeLeadsWithItsFastestFormatRawFirstOnATie) {
    struct Case {
        const char* label;
        std::vector<std::string> offered;
        std::vector<std::string> ordered;
    };
    const Case cases[] = {
        {"USB 2 camera: JPEG is faster above 640 x 480, raw wins the tie below",
         {"YUY2 1600x1200@5", "YUY2 640x480@30", "MJPG 1600x1200@30", "MJPG 640x480@30"},
         {"MJPG 1600x1200@30", "YUY2 640x480@30", "YUY2 1600x1200@5", "MJPG 640x480@30"}},
        {"compressed listed first still yields on a tie",
         {"MJPG 320x240@30", "YUY2 320x240@30"},
         {"YUY2 320x240@30", "MJPG 320x240@30"}},
        {"two raw formats at one rate keep the device's order",
         {"YUY2 640x480@30", "RGB32 640x480@30", "YUY2 320x240@30"},
         {"YUY2 640x480@30", "RGB32 640x480@30", "YUY2 320x240@30"}},
        {"a rate not known ranks below every known one",
         {"YUY2 640x480@0", "MJPG 640x480@5"},
         {"MJPG 640x480@5", "YUY2 640x480@0"}},
        {"types without a size keep their places",
         {"audio", "YUY2 160x120@10", "audio", "MJPG 160x120@15"},
         {"audio", "MJPG 160x120@15", "audio", "YUY2 160x120@10"}},
        {"nothing offered", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Texts(InCaptureOrder(Types(c.offered))), c.ordered);
    }
}

// An offer fits when neither side exceeds the request, and area decides among those that fit. For
// 1280 x 768 both 1280x720 (921600 pixels) and 1024x768 (786432) fit, so the first wins. Its YUY2
// entry is delivered although MJPG is faster, because the list order alone settles a tie.
TEST(CaptureOrderTest, ASizeNotOfferedGivesTheLargestWithinItElseTheSmallest) {
    const std::vector<std::string> hd{"MJPG 1920x1080@30", "YUY2 1280x720@10", "MJPG 1280x720@30",
                                      "MJPG 1024x768@30",  "YUY2 640x480@30",  "YUY2 160x120@30"};
    // In the equal-area case both offers have 384000 pixels and neither fits 640 x 480: one is too
    // wide, the other too high. The choice falls to the smallest, and the earlier entry wins.
    struct Case {
        const char* label;
        std::vector<std::string> offered;
        int width;
        int height;
        std::string delivered;  // "" when nothing can be
    };
    const Case cases[] = {
        {"1280 x 768 (1.3 MP without 1280 x 960): the 16:9 size is larger", hd, 1280, 768,
         "YUY2 1280x720@10"},
        {"1920 x 1200: the largest of all fits", hd, 1920, 1200, "MJPG 1920x1080@30"},
        {"800 x 600: only the smaller ones fit", hd, 800, 600, "YUY2 640x480@30"},
        {"-1 x -1: none fits, the smallest", hd, -1, -1, "YUY2 160x120@30"},
        {"0 x 0: none fits, the smallest", hd, 0, 0, "YUY2 160x120@30"},
        {"equal areas: the first in the list",
         {"YUY2 800x480@30", "YUY2 640x600@30"},
         640,
         480,
         "YUY2 800x480@30"},
        {"no sizes at all", {"audio"}, 640, 480, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaType found;
        const bool any = NearestCaptureType(Types(c.offered), c.width, c.height, &found);
        // found is read only after a true result; a list with nothing but audio gives false.
        EXPECT_EQ(any, !c.delivered.empty());
        if (any) {
            EXPECT_EQ(Text(found), c.delivered);
        }
    }
}

// What the two give together: the pin's order puts each size's best format first, and the
// size the camera lacks is delivered in that format.
TEST(CaptureOrderTest, TheNearestSizeComesInItsBestFormat) {
    // Ordering first is what changes the answer: in the list as offered, YUY2 at 10 frames per
    // second is the first 1280x720 entry and would be delivered.
    const std::vector<MediaType> ordered = InCaptureOrder(
        Types({"YUY2 1280x720@10", "YUY2 640x480@30", "MJPG 1280x720@30", "MJPG 640x480@30"}));
    MediaType found;
    ASSERT_TRUE(NearestCaptureType(ordered, 1280, 768, &found));
    EXPECT_EQ(Text(found), "MJPG 1280x720@30");
}

}  // namespace
}  // namespace orv::media
