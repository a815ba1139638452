// How the video window shows frames of every size at every capture size: the picture it
// uploads and how it draws it must give the capture-size picture as the linear filter
// stretches it over the window.
#include "display/picture/window_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/picture/display_image.h"
#include "display/picture/nearest_sample.h"
#include "display/picture/window_fill.h"

namespace orv {
namespace {

struct Size {
    int width;
    int height;
};

const Size kCaptureSizes[] = {{320, 240},  {640, 480},   {800, 600},
                              {1280, 960}, {1600, 1200}, {2048, 1536}};
const Size kFrameSizes[] = {{160, 120},   {176, 144},   {320, 240},  {352, 288},
                            {640, 480},   {800, 480},   {1280, 720}, {1280, 1024},
                            {1600, 1200}, {1920, 1080}, {3264, 2448}};

// The frame pixel the nearest filter shows at window pixel i of count, drawn from texture
// coordinate from to to (in frame pixels).
int NearestShown(int i, int count, double from, double to) {
    return static_cast<int>(std::floor(from + (i + 0.5) * (to - from) / count));
}

int Rule(int i, int count, int sourceCount, bool sameSize) {
    return sameSize ? i : SampleIndex(i, count, sourceCount);
}

// The still's rule for rows from the top: it counts them from the bottom.
int RowRule(int i, int count, int sourceCount, bool sameSize) {
    return sameSize ? i : sourceCount - 1 - SampleIndex(count - 1 - i, count, sourceCount);
}

TEST(WindowPlanTest, EveryPlanShowsTheCaptureSizePicture) {
    const Size windows[] = {{640, 480}};
    for (const Size& capture : kCaptureSizes) {
        for (const Size& frame : kFrameSizes) {
            for (const bool stamped : {false, true}) {
                for (const Size window : {windows[0], capture}) {
                    SCOPED_TRACE(testing::Message()
                                 << frame.width << "x" << frame.height << " at " << capture.width
                                 << "x" << capture.height << " in " << window.width << "x"
                                 << window.height << (stamped ? " stamped" : ""));
                    const bool same =
                        frame.width == capture.width && frame.height == capture.height;
                    const WindowPlan plan =
                        PlanWindow(frame.width, frame.height, capture.width, capture.height,
                                   window.width, window.height, stamped);
                    switch (plan.kind) {
                        case ShownKind::kFrame:
                            ASSERT_EQ(plan.width, frame.width);
                            ASSERT_EQ(plan.height, frame.height);
                            if (!plan.nearest) {
                                EXPECT_TRUE(same);
                                break;
                            }
                            // Nearest only where the window is the capture-size picture and
                            // the frame enlarges into it pixel for pixel.
                            EXPECT_FALSE(stamped);
                            ASSERT_EQ(window.width, capture.width);
                            ASSERT_EQ(window.height, capture.height);
                            for (int x = 0; x < window.width; ++x) {
                                ASSERT_EQ(NearestShown(x, window.width, plan.left, plan.right),
                                          Rule(x, capture.width, frame.width, same))
                                    << "column " << x;
                            }
                            for (int y = 0; y < window.height; ++y) {
                                ASSERT_EQ(NearestShown(y, window.height, plan.top, plan.bottom),
                                          RowRule(y, capture.height, frame.height, same))
                                    << "row " << y;
                            }
                            break;
                        case ShownKind::kCapturePicture:
                            EXPECT_LE(capture.width, window.width);
                            ASSERT_EQ(plan.width, capture.width);
                            ASSERT_EQ(plan.columns.size(), size_t(capture.width));
                            ASSERT_EQ(plan.rows.size(), size_t(capture.height));
                            for (int x = 0; x < capture.width; ++x) {
                                ASSERT_EQ(plan.columns[size_t(x)],
                                          Rule(x, capture.width, frame.width, same));
                            }
                            for (int y = 0; y < capture.height; ++y) {
                                ASSERT_EQ(plan.rows[size_t(y)],
                                          RowRule(y, capture.height, frame.height, same));
                            }
                            break;
                        case ShownKind::kWindowPicture:
                            EXPECT_GT(capture.width, window.width);
                            ASSERT_EQ(plan.width, window.width);
                            ASSERT_EQ(plan.height, window.height);
                            EXPECT_TRUE(plan.nearest);
                            // Window pixel x blends the capture pixels around its sample point
                            // (x + 0.5) * W / window - 0.5, whose frame pixels are picked.
                            for (int x = 0; x < window.width; ++x) {
                                const double u = (x + 0.5) * capture.width / window.width - 0.5;
                                const int first = plan.across.first[size_t(x)];
                                EXPECT_EQ(first, int(std::floor(u))) << "column " << x;
                                for (const int c : {first, plan.across.second[size_t(x)]}) {
                                    const int place = plan.columnPlace[size_t(c)];
                                    ASSERT_GE(place, 0);
                                    EXPECT_EQ(plan.columns[size_t(place)],
                                              Rule(c, capture.width, frame.width, same));
                                }
                            }
                            for (int y = 0; y < window.height; ++y) {
                                for (const int r :
                                     {plan.down.first[size_t(y)], plan.down.second[size_t(y)]}) {
                                    const int place = plan.rowPlace[size_t(r)];
                                    ASSERT_GE(place, 0);
                                    EXPECT_EQ(plan.rows[size_t(place)],
                                              RowRule(r, capture.height, frame.height, same));
                                }
                            }
                            break;
                    }
                }
            }
        }
    }
}

// The capture-size picture the window is made from is the still's: MakeDisplayImage's display
// image (blue, green, red, bottom row first) turned upright, pixel for pixel.
TEST(WindowPlanTest, TheCapturePictureIsTheStillsPicture) {
    const Size frames[] = {{640, 480}, {720, 480}, {1920, 1080}, {3264, 2448}, {176, 144}};
    for (const Size& frame : frames) {
        std::vector<uint8_t> pixels(size_t(frame.width) * frame.height * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        }
        for (const Size& capture : {Size{320, 240}, Size{640, 480}}) {
            SCOPED_TRACE(testing::Message()
                         << frame.width << "x" << frame.height << " at " << capture.width);
            const WindowPlan plan = PlanWindow(frame.width, frame.height, capture.width,
                                               capture.height, capture.width, capture.height, true);
            if (plan.kind != ShownKind::kCapturePicture) {
                continue;
            }
            const Picks picks{pixels.data(), size_t(frame.width) * 4, &plan.columns, &plan.rows};
            std::vector<uint8_t> shown(size_t(capture.width) * capture.height * 4);
            FillCapturePicture(picks, capture.width, capture.height, shown.data());
            IplImage* still = cvCreateImage(cvSize(capture.width, capture.height), IPL_DEPTH_8U, 3);
            ASSERT_TRUE(MakeDisplayImage(
                {pixels.data(), pixels.size(), frame.width, frame.height, size_t(frame.width) * 4},
                nullptr, nullptr, still));
            int differing = 0;
            for (int y = 0; y < capture.height; ++y) {
                const auto* row = reinterpret_cast<const uint8_t*>(still->imageData) +
                                  size_t(capture.height - 1 - y) * still->widthStep;
                for (int x = 0; x < capture.width; ++x) {
                    const uint8_t* a = &shown[(size_t(y) * capture.width + x) * 4];
                    const uint8_t* b = row + size_t(x) * 3;
                    differing += a[0] != b[2] || a[1] != b[1] || a[2] != b[0];
                }
            }
            cvReleaseImage(&still);
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST(WindowPlanTest, ChoosesTheCheapestPictureThatShowsTheSame) {
    struct Case {
        Size frame;
        Size capture;
        Size window;
        bool stamped;
        ShownKind kind;
        bool nearest;
    };
    const Case cases[] = {
        // the frame is the picture
        {{320, 240}, {320, 240}, {640, 480}, false, ShownKind::kFrame, false},
        {{640, 480}, {640, 480}, {640, 480}, true, ShownKind::kFrame, false},
        // a larger frame is reduced to the capture size first
        {{640, 480}, {320, 240}, {640, 480}, false, ShownKind::kCapturePicture, false},
        // enlarged into a window of the capture size by the nearest filter
        {{352, 288}, {640, 480}, {640, 480}, false, ShownKind::kFrame, true},
        {{640, 480}, {800, 600}, {800, 600}, false, ShownKind::kFrame, true},
        // ... but not where the rule falls one below the exact quotient (row 246 of 480 takes
        // row 122 of 240, not 123), and not with a stamp, which is drawn at the capture size
        {{320, 240}, {640, 480}, {640, 480}, false, ShownKind::kCapturePicture, false},
        {{640, 480}, {1600, 1200}, {1600, 1200}, false, ShownKind::kCapturePicture, false},
        {{352, 288}, {640, 480}, {640, 480}, true, ShownKind::kCapturePicture, false},
        // a picture larger than the window: the window's own pixels
        {{640, 480}, {1600, 1200}, {640, 480}, false, ShownKind::kWindowPicture, true},
        {{3264, 2448}, {2048, 1536}, {640, 480}, false, ShownKind::kWindowPicture, true},
    };
    for (const Case& c : cases) {
        const WindowPlan plan =
            PlanWindow(c.frame.width, c.frame.height, c.capture.width, c.capture.height,
                       c.window.width, c.window.height, c.stamped);
        EXPECT_EQ(plan.kind, c.kind) << c.frame.width << " at " << c.capture.width;
        EXPECT_EQ(plan.nearest, c.nearest) << c.frame.width << " at " << c.capture.width;
    }
}

}  // namespace
}  // namespace orv
