/*
 * Checks over a table of picture sizes that the extent is each side divided by 2048 while both
 * sides fit, and 1 by 0.75 as soon as either is larger.
 */
#include "display/window/texture_extent.h"

#include <gtest/gtest.h>

namespace {

TEST(TextureExtentTest, CoversThePictureInTheLowerLeftCorner) {
    struct Case {
        int width;
        int height;
        float s;
        float t;
    };
    // These fractions are exact as floats (320 / 2048 = 0.15625), so plain equality holds. In 640
    // x 2049 the height alone exceeds the limit.
    const Case cases[] =
        {
            {320, 240, 0.15625f, 0.1171875f}, {640, 480, 0.3125f, 0.234375f},
            {2048, 1536, 1.0f, 0.75f},        {2048, 2048, 1.0f, 1.0f},
            {2304, 1728, 1.0f, 0.75f},  // above the texture: the largest picture's extent
            {3264, 2448, 1.0f, 0.75f},        {640, 2049, 1.0f, 0.75f},
        };
    for (const Case& c : cases) {
        const orv::TextureExtent extent = orv::ComputeTextureExtent(c.width, c.height);
        EXPECT_EQ(c.s, extent.s) << c.width << "x" << c.height;
        EXPECT_EQ(c.t, extent.t) << c.width << "x" << c.height;
    }
}

}  // namespace
