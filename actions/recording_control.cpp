/*
 * Switches the camera between preview and recording when the record button is pressed. Each switch
 * stops and deletes the current camera and builds a new one with the other graph, carrying the
 * frame size across. The one camera lives in the application globals, so its size has to be read
 * before it is destroyed. The button and the other controls follow the state, and a recording that
 * cannot start falls back to preview.
 */
#include "actions/recording_control.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>

#include "actions/snapshot_image.h"
#include "capture/orv_camera.h"
#include "display/video_window.h"
#include "platform/desktop/directories.h"
#include "platform/desktop/local_time.h"
#include "platform/desktop/message_box.h"
#include "platform/media/graph.h"
#include "state/app_globals.h"

namespace orv {
namespace {

// FLTK keeps the label pointer and not a copy, so these texts must outlive the button, as string
// literals do.
constexpr const char* kRecordLabel = "Record";
constexpr const char* kStopLabel = "Stop record";

// The controls that could disturb a running recording.
void SetControlsActive(bool active) {
    AppGlobals& app = App();
    // The record button is left out, because it has to stay usable to stop the recording.
    Fl_Widget* const controls[] = {
        app.captureSizeGroup,  app.videoDeviceChoice,     app.snapShotButton,
        app.timerShotButton,   app.videoPositionGroup,    app.settingButton,
        app.audioDeviceChoice, app.audioCompressorChoice, app.videoCompressorChoice,
        app.countdownBox,      app.compressorSetupButton,
    };
    for (Fl_Widget* control : controls) {
        if (active) {
            control->activate();
        } else {
            control->deactivate();
        }
    }
}

void PutButtonUp() {
    AppGlobals& app = App();
    app.recordButton->value(0);
    app.recordButton->label(kRecordLabel);
}

// Resetting the pointer to null keeps the null tests elsewhere valid and makes a second call
// harmless.
void DestroyCamera() {
    AppGlobals& app = App();
    if (app.camera != nullptr) {
        app.camera->StopGraph();
        delete app.camera;
        app.camera = nullptr;
    }
}

// A new preview camera on the selected device at width x height.
void BuildPreviewCamera(int32_t width, int32_t height) {
    AppGlobals& app = App();
    // This overwrites the pointer without deleting what it held, so callers run DestroyCamera
    // first.
    app.camera = new Orv_Camera();
    app.camera->BuildPreviewGraph(app.videoDeviceChoice->value(), width, height);
}

// The size is passed in because the camera it was read from is already deleted when the request is
// made.
RecordingRequest MakeRequest(const char* path, int32_t width, int32_t height) {
    AppGlobals& app = App();
    RecordingRequest request;
    request.filePath = path;
    request.videoDeviceIndex = app.videoDeviceChoice->value();
    request.videoCompressorIndex = app.videoCompressorChoice->value();
    request.audioDeviceIndex = app.audioDeviceChoice->value();
    request.audioCompressorIndex = app.audioCompressorChoice->value();
    request.showTime = app.showTimeButton->value() != 0;
    request.width = static_cast<float>(width);
    request.height = static_cast<float>(height);
    request.font = app.overlayFont;
    return request;
}

void StartRecording() {
    AppGlobals& app = App();
    char path[kPathBufferSize];
    // A folder text too long for the path buffer is refused like an empty one.
    if (app.videoFolder.empty() ||
        !FormatTimeFilePath(app.videoFolder, desktop::LocalTimeNow(), ".avi", path)) {
        desktop::ShowMessageBox("", "Path Error!");
        // The click has already set the button to 1; left down, the next click would give 0 and
        // ask for a stop instead of a new start.
        PutButtonUp();
        return;
    }
    app.recordButton->label(kStopLabel);
    desktop::CreateFolderLastLevel(app.videoFolder);
    const int32_t width = app.camera != nullptr ? app.camera->frameWidth : 0;
    const int32_t height = app.camera != nullptr ? app.camera->frameHeight : 0;
    DestroyCamera();
    app.camera = new Orv_Camera();
    if (app.camera->BuildRecordingGraph(MakeRequest(path, width, height))) {
        SetControlsActive(false);
        return;
    }
    // A graph that failed to build may still have got its media control, which is stopped before
    // the camera goes.
    if (app.camera->mediaControl != nullptr) {
        app.camera->mediaControl->Stop();
    }
    DestroyCamera();
    BuildPreviewCamera(width, height);
    PutButtonUp();
}

}  // namespace

void StopRecording() {
    AppGlobals& app = App();
    PutButtonUp();
    // The record callback marks a recording camera. Without one only the button is reset, and a
    // running preview is left undisturbed.
    if (app.camera == nullptr || app.camera->recordCallback == nullptr) {
        return;
    }
    SetControlsActive(true);
    const int32_t width = app.camera->frameWidth;
    const int32_t height = app.camera->frameHeight;
    if (app.camera->mediaControl != nullptr) {
        app.camera->mediaControl->Stop();
    }
    DestroyCamera();
    BuildPreviewCamera(width, height);
    FitVideoWindow();
}

void OnRecord(Fl_Widget* widget, void*) {
    // The value is the state after the click: 1 means just pressed down, so recording starts.
    if (static_cast<Fl_Button*>(widget)->value() == 1) {
        StartRecording();
    } else {
        StopRecording();
    }
}

}  // namespace orv
