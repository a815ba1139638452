// A held frame of any raw layout turned into red, green, blue, alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/grabber/sample_grabber.h"

namespace orv::media {

// Owns the picture it makes (top row first, four bytes a pixel, rows Stride() bytes apart) and
// the converter that made it, which the next frame of the same layout and size reuses: a run
// of frames allocates nothing after the first. One thread at a time.
class RgbaPicture {
  public:
    RgbaPicture();
    ~RgbaPicture();
    RgbaPicture(const RgbaPicture&) = delete;
    RgbaPicture& operator=(const RgbaPicture&) = delete;

    // The frame's pixels (columns[i], rows[j]) (source indices that do not decrease), each
    // with the bytes Convert gives it, for a preview: only those pixels are converted where
    // the frame's layout allows (else the whole frame is). Pixel (i, j) is then at column
    // ColumnPositions()[i] and row RowPositions()[j] of the picture. False, leaving nothing to
    // read, when the frame cannot be converted or an index lies outside it.
    bool Sample(const HeldFrame& frame, const std::vector<int>& columns,
                const std::vector<int>& rows);
    const std::vector<int>& ColumnPositions() const;
    const std::vector<int>& RowPositions() const;
    // The frame at its own size, converted exactly as the graph's colour converter converts it
    // on its way to an RGBA grabber: the same bytes. False as for Reduce.
    bool Convert(const HeldFrame& frame);

    const uint8_t* Data() const;
    size_t Size() const;  // bytes at Data()
    int32_t Width() const;
    int32_t Height() const;
    size_t Stride() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::media
