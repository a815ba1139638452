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

// Moves the newest camera frame into the video texture. Preview: the frame is resampled into
// displayImage at the capture size, stamped when "Show Time" is down, turned bottom-up and
// uploaded. Recording: the grabber callback's frame copy is uploaded as it is, under its lock.
// Requires App().camera set and the video window's GL context current. Uploads nothing when no
// frame is there, the camera has handed out no new frame since the last step, or the frame
// does not match the sizes it claims. True when a picture was uploaded.
bool RunFrameStep();

}  // namespace orv
