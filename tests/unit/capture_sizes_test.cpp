/*
 * Checks the path from a size button to the frame size asked of the camera. A label selects a row
 * of a fixed table, which gives the capture size, the picture size and whether recording is
 * available. The capture size is then weighed against the camera's offers, texts such as
 * "640x480", to get the request. Offers that do not parse must have no influence on it.
 */
#include "actions/devices/capture_sizes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// From "4.0 MP" on, the capture size stays at 2048 x 1536 and only the picture grows, with
// enlargement counting the steps from 1 to 4.
TEST(CaptureSizesTest, ButtonLabelsSelectTheirRow) {
    struct Case {
        const char* label;
        int width;
        int height;
        int pictureWidth;
        int pictureHeight;
        bool record;
        int enlargement;
    };
    const Case cases[] = {
        {"100K", 320, 240, 320, 240, true, 0},         {"300K", 640, 480, 640, 480, true, 0},
        {"480K", 800, 600, 800, 600, false, 0},        {"1.3 MP", 1280, 960, 1280, 960, false, 0},
        {"2.0 MP", 1600, 1200, 1600, 1200, false, 0},  {"3.0 MP", 2048, 1536, 2048, 1536, false, 0},
        {"4.0 MP", 2048, 1536, 2304, 1728, false, 1},  {"5.0 MP", 2048, 1536, 2560, 1920, false, 2},
        {"6.0 MP", 2048, 1536, 2816, 2112, false, 3},  {"8.0 MP", 2048, 1536, 3264, 2448, false, 4},
        {"8.0", 2048, 1536, 3264, 2448, false, 4},  // only three characters count
        {"100 anything", 320, 240, 320, 240, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const orv::CaptureSizeEntry* entry = orv::FindCaptureSize(c.label);
        // Fatal, because the checks below read through the pointer.
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(c.width, entry->captureWidth);
        EXPECT_EQ(c.height, entry->captureHeight);
        EXPECT_EQ(c.pictureWidth, entry->pictureWidth);
        EXPECT_EQ(c.pictureHeight, entry->pictureHeight);
        EXPECT_EQ(c.record, entry->recordAvailable);
        EXPECT_EQ(c.enlargement, entry->enlargement);
    }
    // The twelve cases reach ten different rows: "8.0" and "100 anything" select rows that other
    // labels have already selected.
    EXPECT_EQ(10u, orv::CaptureSizeTable().size());
}

// The first three characters must match exactly: "10" is too short, and the leading space in "
// 100K" makes them " 10".
TEST(CaptureSizesTest, UnknownLabelsAreNotFound) {
    for (const char* label : {"", "10", "7.0 MP", "default", " 100K", "1,3 MP"}) {
        EXPECT_EQ(nullptr, orv::FindCaptureSize(label)) << '"' << label << '"';
    }
    EXPECT_EQ(nullptr, orv::FindCaptureSize(nullptr));
}

// A request of -1 x -1 means that no offer fits within the wanted size.
struct RequestCase {
    std::vector<std::string> offers;
    int width;
    int height;
    int requestWidth;
    int requestHeight;
};

const std::vector<std::string> kWebcam = {"640x480", "352x288", "320x240", "176x144", "160x120"};

// Without an exact match, the largest width and the largest height are taken separately from the
// offers that fit. For 800 x 600, "800x480" gives the width and "640x600" the height. An offer too
// large on one side is left out whole: "1280x1024" does not fit 1280 x 960, because 1024 exceeds
// 960.
TEST(CaptureSizesTest, FrameSizeRequestFollowsTheOffers) {
    const RequestCase cases[] = {
        {kWebcam, 640, 480, 640, 480},    // "300K": exact
        {kWebcam, 320, 240, 320, 240},    // "100K": exact, after larger offers
        {kWebcam, 800, 600, 640, 480},    // "480K": the largest within
        {kWebcam, 1600, 1200, 640, 480},  // "2.0 MP"
        {{"1280x1024", "640x480"}, 1280, 960, 640, 480},
        {{"1280x1024", "640x480"}, 320, 240, -1, -1},
        {{"800x480", "640x600"}, 800, 600, 800, 600},  // the two maxima, not an offer
        {{"800x480", "640x600"}, 640, 480, -1, -1},
        {{}, 320, 240, -1, -1},
        {{"640x480", "800x600", "1024x768"}, 800, 600, 800, 600},  // stops at the exact match
    };
    for (const RequestCase& c : cases) {
        const orv::FrameSizeRequest request =
            orv::ChooseFrameSizeRequest(c.offers, c.width, c.height);
        EXPECT_EQ(c.requestWidth, request.width) << c.width << "x" << c.height;
        EXPECT_EQ(c.requestHeight, request.height) << c.width << "x" << c.height;
    }
}

TEST(CaptureSizesTest, MalformedOffersAreSkipped) {
    const std::vector<std::string> offers = {
        "",         "x",        "640",      "640x",     "x480",     "640*480",         "abcx480",
        "640x480x", " 640x480", "640x480 ", "-640x480", "640x+480", "99999999999x480", "1280x960",
        "800x600",
    };
    for (const std::string& text : offers) {
        // The 7s show whether a failed parse leaves both outputs untouched, even when one half of
        // the text is a valid number.
        int w = 7;
        int h = 7;
        const bool wellFormed = text == "1280x960" || text == "800x600";
        EXPECT_EQ(wellFormed, orv::ParseFrameSizeText(text, &w, &h)) << '"' << text << '"';
        if (!wellFormed) {
            EXPECT_EQ(7, w);
            EXPECT_EQ(7, h);
        }
    }
    const orv::FrameSizeRequest request = orv::ChooseFrameSizeRequest(offers, 1280, 960);
    EXPECT_EQ(1280, request.width);
    EXPECT_EQ(960, request.height);
    // 1280x960 no longer fits, so the only other well-formed offer decides.
    const orv::FrameSizeRequest smaller = orv::ChooseFrameSizeRequest(offers, 1024, 768);
    EXPECT_EQ(800, smaller.width);
    EXPECT_EQ(600, smaller.height);
}

}  // namespace
