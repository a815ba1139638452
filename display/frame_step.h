#pragma once

namespace orv {

// The size of the picture last uploaded into the texture (the capture size in preview, the
// recorded frame's size while recording; 320 x 240 before the first upload). VideoDisplay draws
// this part of the texture.
struct ShownPicture {
    int width;
    int height;
};
ShownPicture CurrentShownPicture();

// Moves the newest camera frame into the video texture. Preview: the frame is resampled to the
// capture size into the preview picture (texture_picture.h), stamped when "Show Time" is down,
// and uploaded as it is; displayImage is brought up to it when it is read
// (BringDisplayImageUpToDate). Recording: the grabber callback's frame copy is uploaded as it
// is, under its lock.
// Requires App().camera set and the video window's GL context current. Uploads nothing when no
// frame is there, the camera has handed out no new frame since the last step, or the frame
// does not match the sizes it claims.
enum class FrameStepResult {
    kShown,         // a new picture was uploaded
    kNoNewFrame,    // the camera has no frame that an earlier step did not take
    kNothingShown,  // no frame to be had (a failed fetch) or one that could not be shown
};
FrameStepResult RunFrameStep();

// Makes displayImage hold the last preview picture the video window showed (blue, green, red,
// rows bottom-up, stamped as shown), when a frame step showed one since it last did. Call
// before reading displayImage. User-interface thread.
void BringDisplayImageUpToDate();

// Whether displayImage holds (or BringDisplayImageUpToDate gives it) a picture made from a
// camera frame: false for a new display image that no preview step filled yet. User-interface
// thread.
bool DisplayImageHoldsCameraPicture();

// To be called when displayImage is released: the picture shown so far is not to be written
// into the display image that replaces it.
void ForgetShownPicture();

}  // namespace orv
