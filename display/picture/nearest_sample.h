// The nearest-neighbour rule shared by the preview conversion and the snapshot enlargement.
#pragma once

namespace orv {

// The source index for output index i: trunc((i / outputCount) * sourceCount) in double
// precision, dividing first (so it may fall one below i * sourceCount / outputCount), and kept
// inside the source. outputCount and sourceCount must be positive.
inline int SampleIndex(int i, int outputCount, int sourceCount) {
    const int index =
        static_cast<int>((static_cast<double>(i) / outputCount) * static_cast<double>(sourceCount));
    return index < sourceCount ? index : sourceCount - 1;
}

}  // namespace orv
