#include "display/frame_step.h"

#include <FL/Fl_Button.H>
#include <FL/gl.h>
#include <GL/glext.h>

#include "capture/orv_camera.h"
#include "display/frame_resampler.h"
#include "display/overlay_text.h"
#include "display/video_grab_cb.h"
#include "platform/desktop/local_time.h"
#include "state/app_globals.h"

namespace orv {
namespace {

ShownPicture shownPicture{320, 240};

void UploadToTexture(const void* pixels, int width, int height) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, App().videoTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, pixels);
    glDisable(GL_TEXTURE_2D);
    shownPicture = {width, height};
}

void StampTime(IplImage* topRowFirst) {
    AppGlobals& app = App();
    FormatTimeText(desktop::LocalTimeNow(), app.timeText, sizeof app.timeText);
    DrawTimeText(topRowFirst, app.overlayFont, app.timeText);
}

bool PreviewStep(const Orv_Camera& camera) {
    static FrameResampler resampler;  // user-interface thread only
    AppGlobals& app = App();
    IplImage* image = app.displayImage;
    if (image == nullptr || image->width != app.captureWidth ||
        image->height != app.captureHeight || camera.frameBufferSize < 0) {
        return false;
    }
    if (!resampler.Convert(camera.frameBuffer, static_cast<size_t>(camera.frameBufferSize),
                           camera.frameWidth, camera.frameHeight, image)) {
        return false;
    }
    if (app.showTimeButton->value() != 0) {
        StampTime(image);
    }
    cvFlip(image, nullptr, 0);
    UploadToTexture(image->imageData, image->width, image->height);
    return true;
}

bool RecordingStep(const Orv_Camera& camera) {
    return camera.recordCallback->WithNewestFrame([](const uint8_t* pixels, int width, int height) {
        UploadToTexture(pixels, width, height);
    });
}

}  // namespace

ShownPicture CurrentShownPicture() {
    return shownPicture;
}

// What is uploaded follows the camera, not the "Record" button: a preview camera that replaced
// a recording one while the button stayed down (a device change during a recording) goes on
// showing the live picture instead of having its 4-byte pixels read as 3-byte ones.
bool RunFrameStep() {
    Orv_Camera& camera = *App().camera;
    if (!camera.FetchFrame() || !camera.frameIsNew) {
        return false;
    }
    if (camera.recordCallback != nullptr) {
        return RecordingStep(camera);
    }
    return camera.frameBuffer != nullptr && PreviewStep(camera);
}

}  // namespace orv
