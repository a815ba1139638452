#include "actions/devices/device_switching.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>

#include "actions/devices/capture_sizes.h"
#include "actions/devices/device_choices.h"
#include "actions/recording/recording_control.h"
#include "capture/orv_camera.h"
#include "display/frames/frame_step.h"
#include "display/stamp/overlay_text.h"
#include "display/window/video_window.h"
#include "platform/desktop/message_box.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr double kReopenRetrySeconds = 0.25;

void ReleaseDisplayImage() {
    AppGlobals& app = App();
    if (app.displayImage != nullptr) {
        ForgetShownPicture();
        cvReleaseImage(&app.displayImage);
    }
}

// The new image is black until the first frame fills it, so that a snapshot taken before then
// saves black rather than whatever the memory held.
void CreateDisplayImage() {
    AppGlobals& app = App();
    app.displayImage = cvCreateImage(cvSize(app.captureWidth, app.captureHeight), IPL_DEPTH_8U, 3);
    cvSetZero(app.displayImage);
}

void DestroyCamera() {
    AppGlobals& app = App();
    app.camera->StopGraph();
    delete app.camera;
    app.camera = nullptr;
}

// A new camera with a fresh device list; true when it lists at least one video device.
bool ConstructCamera() {
    AppGlobals& app = App();
    app.camera = new Orv_Camera();
    app.camera->EnumerateDevices();
    return !app.camera->videoDevices.empty();
}

void SelectOnly(Fl_Button* clicked) {
    Fl_Group* group = clicked->parent();
    for (int i = 0; i < group->children(); ++i) {
        static_cast<Fl_Button*>(group->child(i))->value(0);
    }
    clicked->value(1);
}

// Asks the device for the best offered frame size within the capture size, on a new camera.
void RebuildCameraForCaptureSize() {
    AppGlobals& app = App();
    FrameSizeRequest request =
        ChooseFrameSizeRequest(app.camera->captureSizes, app.captureWidth, app.captureHeight);
    ReleaseDisplayImage();
    DestroyCamera();
    if (ConstructCamera()) {
        app.camera->BuildPreviewGraph(SelectedVideoDevice(), request.width, request.height);
    }
    CreateDisplayImage();
}

// After a device change the capture size is 320 x 240 again: the "Capture Size" group and
// "Record" show it as after start-up, "100K" on and "Record" active (a larger size would
// have left "Record" inactive).
void ShowStartupCaptureSize() {
    AppGlobals& app = App();
    Fl_Group* group = app.captureSizeGroup;
    for (int i = 0; i < group->children(); ++i) {
        auto* button = static_cast<Fl_Button*>(group->child(i));
        const CaptureSizeEntry* size = FindCaptureSize(button->label());
        if (size != nullptr && size->captureWidth == app.captureWidth &&
            size->captureHeight == app.captureHeight) {
            SelectOnly(button);
            break;
        }
    }
    app.recordButton->activate();
}

void RetryReopen(void*) {
    ReopenReturnedCamera();
}

}  // namespace

void OnCaptureSize(Fl_Widget* widget, void*) {
    AppGlobals& app = App();
    auto* clicked = static_cast<Fl_Button*>(widget);
    SelectOnly(clicked);
    app.snapShotButton->activate();
    app.timerShotButton->activate();
    if (const CaptureSizeEntry* size = FindCaptureSize(clicked->label())) {
        app.captureWidth = size->captureWidth;
        app.captureHeight = size->captureHeight;
        if (size->recordAvailable) {
            app.recordButton->activate();
        } else {
            app.recordButton->deactivate();
        }
    }
    InitOverlayFont(&app.overlayFont, app.captureWidth, app.captureHeight);
    if (app.camera != nullptr) {
        RebuildCameraForCaptureSize();
    }
    FitVideoWindow();
}

void OnVideoDevice(Fl_Widget* widget, void*) {
    AppGlobals& app = App();
    // The choice is inactive during a recording, but a closing property sheet makes it active
    // again: a device change then ends the recording first, completing its file, so that the
    // recording state never outlives its graph.
    if (app.recordButton != nullptr && app.recordButton->value() == 1) {
        StopRecording();
    }
    if (app.camera != nullptr) {
        ReleaseDisplayImage();
        app.captureWidth = 320;
        app.captureHeight = 240;
        InitOverlayFont(&app.overlayFont, app.captureWidth, app.captureHeight);
        DestroyCamera();
        ShowStartupCaptureSize();
        FitVideoWindow();
    }
    if (!ConstructCamera()) {
        return;
    }
    app.camera->BuildPreviewGraph(
        SelectedEntry(static_cast<Fl_Choice*>(widget), ShownVideoDevices()), app.captureWidth,
        app.captureHeight);
    CreateDisplayImage();
}

// The chosen camera is selected whenever it is listed; the current camera runs on that very
// device object unless the device was unplugged since (a new object when it is back). A
// camera that no choice selects is never opened by itself.
void ReopenReturnedCamera() {
    AppGlobals& app = App();
    const DeviceEntry selected = SelectedVideoDevice();
    if (selected.member == nullptr ||
        (app.camera != nullptr &&
         media::SameMember(app.camera->videoDevice.member, selected.member))) {
        return;
    }
    // Not under a message box, a recording or an open property sheet (the choice is inactive
    // for both): whatever runs there holds the camera.
    if (desktop::MessageBoxShown() || !app.videoDeviceChoice->active() ||
        app.recordButton->value() == 1 || app.camera == nullptr) {
        Fl::remove_timeout(RetryReopen);
        Fl::add_timeout(kReopenRetrySeconds, RetryReopen);
        return;
    }
    // The sizes the camera offers decide what is asked of it; a camera that never listed them
    // is first opened to learn them.
    if (app.camera->captureSizes.empty()) {
        RebuildCameraForCaptureSize();
    }
    RebuildCameraForCaptureSize();
    FitVideoWindow();
}

}  // namespace orv
