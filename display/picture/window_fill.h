// The pictures the video window uploads, made from pixels picked from a camera frame (see
// window_plan.h): the capture-size picture, and the window's own pixels as the texture's linear
// filter makes them from it. Pure functions on buffers the caller owns; one WindowFiller per
// caller. User-interface thread in the program; any thread here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/picture/window_plan.h"

namespace orv {

inline constexpr size_t kPicturePixelBytes = 4;  // red, green, blue, alpha

// Pixels picked from a frame, red, green, blue, alpha: pick (i, j) of the plan's lists is at
// data + rowAt[j] * stride + 4 * columnAt[i].
struct Picks {
    const uint8_t* data = nullptr;
    size_t stride = 0;
    const std::vector<int>* columnAt = nullptr;
    const std::vector<int>* rowAt = nullptr;

    const uint8_t* Row(int j) const {
        return data + static_cast<size_t>((*rowAt)[static_cast<size_t>(j)]) * stride;
    }
    size_t Column(int i) const {
        return kPicturePixelBytes * static_cast<size_t>((*columnAt)[static_cast<size_t>(i)]);
    }
};

// The capture-size picture, W x H rows of 4 * W bytes at out, from its picks (the plan's one
// per column and row).
void FillCapturePicture(const Picks& picks, int W, int H, uint8_t* out);

// The window's pixels (plan.width x plan.height, rows of 4 * plan.width bytes at out) as the
// linear filter makes them from the W-wide capture-size picture, whose top bandRows rows
// (W pixels each) are in band and the others among the picks.
class WindowFiller {
  public:
    void Fill(const WindowPlan& plan, const Picks& picks, const uint8_t* band, int bandRows, int W,
              uint8_t* out);

  private:
    std::vector<int> pickColumn_;
    std::vector<size_t> pickFirst_, pickSecond_, bandFirst_, bandSecond_;
    std::vector<int> pickWeight_, bandWeight_;
};

}  // namespace orv
