// The settings frame of one filter: an untitled window at 30, 30 with one row per setting (its
// label, then a slider or number field, a check button, a choice or a text field), changes
// given to the live filter at once, and a "Reset to defaults" button.
// Closing the window (close box or Escape) ends the frame. User-interface thread only.
#pragma once

#include <functional>
#include <memory>

namespace orv {

namespace media {
class FilterSettings;
}

// Where the frame puts things, in window coordinates: row i's control spans
// kFrameControlX .. kFrameControlX + kFrameControlWidth, centred on kFrameFirstRowY + i *
// kFrameRowHeight + 12; at most kFrameVisibleRows rows show at once, the rest scroll.
constexpr int kFrameX = 30;
constexpr int kFrameY = 30;
constexpr int kFrameFirstRowY = 10;
constexpr int kFrameRowHeight = 30;
constexpr int kFrameControlX = 245;
constexpr int kFrameControlWidth = 250;
constexpr int kFrameVisibleRows = 16;

// Shows a new frame for settings (which must have at least one setting). onClosed runs once,
// when the user closes the frame; the window then goes away, and settings with it.
void OpenPropertyFrame(std::unique_ptr<media::FilterSettings> settings,
                       std::function<void()> onClosed);

}  // namespace orv
