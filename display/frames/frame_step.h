#pragma once

namespace orv {

// The size of the picture last uploaded into the texture, top row first (the camera frame's
// size, or the window's when the frame is larger, in preview; the recorded frame's size while
// recording; 320 x 240 before the first upload). VideoDisplay draws this part of the texture.
struct ShownPicture {
    int width;
    int height;
};
ShownPicture CurrentShownPicture();

// Moves the newest camera frame into the video texture. Preview: the frame the grabber holds is
// uploaded as it is (resampled down to the window's size first when it is larger; a frame in a
// decoder's layout is converted at the size uploaded, only those pixels), and the
// stamp, when "Show Time" is down, is drawn over its top rows at that size; the capture-size
// display image is made from the frame only when it is read (BringDisplayImageUpToDate).
// Recording: the grabber callback's frame copy is uploaded as it is, under its lock.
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

}  // namespace orv
