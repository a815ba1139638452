#include "display/frame_step.h"

#include <FL/Fl_Button.H>
#include <FL/gl.h>
#include <GL/glext.h>

#include "capture/orv_camera.h"
#include "display/frame_resampler.h"
#include "display/overlay_text.h"
#include "display/texture_picture.h"
#include "display/video_grab_cb.h"
#include "platform/desktop/local_time.h"
#include "state/app_globals.h"

namespace orv {
namespace {

// User-interface thread only, as everything here.
ShownPicture shownPicture{320, 240};
TexturePicture previewPicture;    // the last preview picture uploaded
bool displayImageBehind = false;  // previewPicture is newer than displayImage
bool cameraPictureShown = false;  // a camera frame was shown since displayImage was made

// format: GL_RGBA for the preview picture, GL_BGR_EXT for a recorded frame copy.
void UploadToTexture(const void* pixels, int width, int height, GLenum format) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, App().videoTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    glDisable(GL_TEXTURE_2D);
    shownPicture = {width, height};
}

// The preview picture is made at the capture size whenever there is a display image of that
// size for snapshots to read.
bool PreviewStep(const Orv_Camera& camera) {
    static FrameResampler resampler;
    AppGlobals& app = App();
    const IplImage* image = app.displayImage;
    if (image == nullptr || image->width != app.captureWidth ||
        image->height != app.captureHeight || camera.frameBufferSize < 0 ||
        !previewPicture.Resize(app.captureWidth, app.captureHeight)) {
        return false;
    }
    TexturePicture& picture = previewPicture;
    if (!resampler.Convert(camera.frameBuffer, static_cast<size_t>(camera.frameBufferSize),
                           camera.frameWidth, camera.frameHeight, picture.Pixels(), picture.Width(),
                           picture.Height(), picture.RowBytes())) {
        return false;
    }
    if (app.showTimeButton->value() != 0) {
        FormatTimeText(desktop::LocalTimeNow(), app.timeText, sizeof app.timeText);
        picture.StampTime(app.overlayFont, app.timeText);
    }
    UploadToTexture(picture.Pixels(), picture.Width(), picture.Height(), GL_RGBA);
    displayImageBehind = true;
    cameraPictureShown = true;
    return true;
}

bool RecordingStep(const Orv_Camera& camera) {
    return camera.recordCallback->WithNewestFrame([](const uint8_t* pixels, int width, int height) {
        UploadToTexture(pixels, width, height, GL_BGR_EXT);
    });
}

}  // namespace

ShownPicture CurrentShownPicture() {
    return shownPicture;
}

// What is uploaded follows the camera, not the "Record" button: a preview camera that replaced
// a recording one while the button stayed down (a device change during a recording) goes on
// showing the live picture instead of having its 4-byte pixels read as 3-byte ones.
FrameStepResult RunFrameStep() {
    Orv_Camera& camera = *App().camera;
    if (!camera.FetchFrame()) {
        return FrameStepResult::kNothingShown;
    }
    if (!camera.frameIsNew) {
        return FrameStepResult::kNoNewFrame;
    }
    const bool shown = camera.recordCallback != nullptr
                           ? RecordingStep(camera)
                           : camera.frameBuffer != nullptr && PreviewStep(camera);
    return shown ? FrameStepResult::kShown : FrameStepResult::kNothingShown;
}

void BringDisplayImageUpToDate() {
    if (displayImageBehind && previewPicture.CopyToDisplayImage(App().displayImage)) {
        displayImageBehind = false;
    }
}

void ForgetShownPicture() {
    displayImageBehind = false;
    cameraPictureShown = false;
}

bool DisplayImageHoldsCameraPicture() {
    return cameraPictureShown;
}

}  // namespace orv
