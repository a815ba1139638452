// The video texture's size.
#pragma once

namespace orv {

// The video texture is square, this many texels a side; pictures fill its lower-left corner.
constexpr int kVideoTextureSize = 2048;

}  // namespace orv
