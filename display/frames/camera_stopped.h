// Telling the user that the camera stopped delivering pictures (unplugged, failed), instead of
// leaving the picture frozen without a word.
#pragma once

namespace orv {

class Orv_Camera;

// When the preview graph of camera has failed, tells the user so in a notice, once per
// camera: the camera a device or capture-size change builds is told about anew. Recording
// cameras are left to the recording control. User-interface thread.
void TellWhenCameraStopped(Orv_Camera& camera);

}  // namespace orv
