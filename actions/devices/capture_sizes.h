// The ten capture sizes of the "Capture Size" buttons and the rule that picks the frame size
// asked of the camera. Pure data and arithmetic; safe to call from any thread.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace orv {

// One row of the capture-size table, selected by the first three characters of a button label.
struct CaptureSizeEntry {
    const char* labelPrefix;  // three characters, e.g. "100", "1.3", "8.0"
    int captureWidth;         // W: size of the display image and of the camera request
    int captureHeight;        // H
    int pictureWidth;         // size of a saved snapshot
    int pictureHeight;
    bool recordAvailable;  // whether "Record" is made active at this size
    int enlargement;       // 0: snapshot is the display image; 1..4: enlarged to the picture size
};

constexpr int kCaptureSizeCount = 10;

// The table in the order of the buttons ("100K" first, "8.0 MP" last).
const std::array<CaptureSizeEntry, kCaptureSizeCount>& CaptureSizeTable();

// The row whose prefix equals the first three characters of label, or null when the label is
// null, shorter than three characters or matches no row (the caller then changes nothing).
const CaptureSizeEntry* FindCaptureSize(const char* label);

// A frame size to ask the camera for; -1 x -1 means that no offered size fits.
struct FrameSizeRequest {
    int width;
    int height;
};

// Walks the offered sizes ("%dx%d" texts, in the device's order). For each offer w x h with
// w <= W and h <= H the best width and best height are raised separately; an offer equal to
// W x H ends the walk and is the request. Otherwise the request is best width x best height,
// which need not be an offered size, and -1 x -1 when nothing fits.
// A text that is not two unsigned decimal numbers joined by 'x' (split at the first 'x',
// nothing else before, between or after) is skipped.
FrameSizeRequest ChooseFrameSizeRequest(const std::vector<std::string>& captureSizes, int W, int H);

// Reads "%dx%d" strictly as above; false for a malformed text (width and height untouched).
bool ParseFrameSizeText(const std::string& text, int* width, int* height);

}  // namespace orv
