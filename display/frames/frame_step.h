#pragma once

#include <memory>

namespace orv {

namespace media {
class HeldFrame;
}

// The picture last uploaded into the texture, top row first, and how the window draws it: the
// texture coordinates (in the picture's pixels) of the window's left, right, top and bottom
// edges, and whether the texture is filtered by nearest neighbour (else linearly). 320 x 240
// drawn whole and linearly before the first upload. VideoDisplay draws by it.
struct ShownPicture {
    int width;
    int height;
    bool nearest;
    double left;
    double right;
    double top;
    double bottom;
};
ShownPicture CurrentShownPicture();

// Moves the newest camera frame into the video texture so that the window shows the
// capture-size picture (the frame resampled by the nearest rule to W x H, as a still holds it,
// stamped at that size when "Show Time" is down) as the texture's linear filter stretches it
// over the window: the frame itself where it is that picture, or where the window has its size
// and nearest filtering enlarges the frame into it; else the W x H picture when the window is
// not smaller, else the window's own pixels as the filter makes them. Only the frame pixels
// these take are converted from a frame in another layout (a camera's or a decoder's). The
// display image for stills is made from the frame only when it is read
// (BringDisplayImageUpToDate). Recording: the grabber callback's frame copy is shown the same
// way, under its lock, each copy once.
// Requires App().camera set and the video window's GL context current; windowWidth x
// windowHeight is the video window's size. Uploads nothing when no frame is there, the camera
// has handed out no new frame since the last step, or the frame does not match the sizes it
// claims.
enum class FrameStepResult {
    kShown,         // a new picture was uploaded
    kNoNewFrame,    // the camera has no frame that an earlier step did not take
    kNothingShown,  // no frame to be had (a failed fetch) or one that could not be shown
};
FrameStepResult RunFrameStep(int windowWidth, int windowHeight);

// Makes displayImage hold the last preview picture the video window showed at the capture size
// (blue, green, red, rows bottom-up, stamped at that size with the text shown), when a frame
// step showed one since it last did. Call before reading displayImage. User-interface thread.
void BringDisplayImageUpToDate();

// Whether displayImage holds (or BringDisplayImageUpToDate gives it) a picture made from a
// camera frame: false for a new display image that no preview step filled yet. User-interface
// thread.
bool DisplayImageHoldsCameraPicture();

// To be called when displayImage is released: the picture shown so far is not to be written
// into the display image that replaces it.
void ForgetShownPicture();

// For a camera that lets go of its device: the last preview frame shown becomes one in the
// program's own memory, replacement when it is frame (the camera's own copy of it), else a copy
// of its own; the picture BringDisplayImageUpToDate makes stays the same. User-interface thread.
void ReplaceShownFrame(const std::shared_ptr<const media::HeldFrame>& frame,
                       std::shared_ptr<const media::HeldFrame> replacement);

}  // namespace orv
