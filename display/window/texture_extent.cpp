/*
 * Gives the share of the square video texture's width and height that a picture covers, counting
 * one with a side beyond the texture as 2048 x 1536.
 */
#include "display/window/texture_extent.h"

namespace orv {

namespace {
constexpr int kLargestPictureWidth = 2048;
constexpr int kLargestPictureHeight = 1536;
}  // namespace

TextureExtent ComputeTextureExtent(int W, int H) {
    int a = W;
    int b = H;
    if (W > kVideoTextureSize || H > kVideoTextureSize) {
        a = kLargestPictureWidth;
        b = kLargestPictureHeight;
    }
    const float size = static_cast<float>(kVideoTextureSize);
    return {static_cast<float>(a) / size, static_cast<float>(b) / size};
}

}  // namespace orv
