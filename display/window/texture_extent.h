// The part of the video texture that holds the picture, as texture coordinates.
#pragma once

namespace orv {

// The video texture is square, this many texels a side; frames fill its lower-left corner.
constexpr int kVideoTextureSize = 2048;

// Texture coordinates of the picture's top-right corner: s across, t up.
struct TextureExtent {
    float s;
    float t;
};

// s = W / 2048 and t = H / 2048 in single precision; when W or H exceeds 2048 the extent of a
// 2048 x 1536 picture is used instead. 320 x 240 -> (0.15625, 0.1171875).
TextureExtent ComputeTextureExtent(int W, int H);

}  // namespace orv
