#include "actions/recording/recording_control.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>

#include <optional>
#include <string>

#include "actions/devices/device_choices.h"
#include "actions/recording/recording_endings.h"
#include "actions/snapshot/snapshot_image.h"
#include "capture/orv_camera.h"
#include "capture/recording_messages.h"
#include "display/window/video_window.h"
#include "platform/desktop/directories.h"
#include "platform/desktop/local_time.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/new_file.h"
#include "platform/media/avi/repair/avi_emptiness.h"
#include "platform/media/graph/graph.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr const char* kRecordLabel = "Record";
constexpr const char* kStopLabel = "Stop record";
constexpr const char* kFinishingLabel = "Finishing file...";
constexpr const char* kPathTooLong =
    "The video folder's path is too long: with the recording's file name it would pass 259 "
    "characters. Choose a shorter video folder.";

// The controls that could disturb a running recording.
void SetControlsActive(bool active) {
    AppGlobals& app = App();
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
    app.camera = new Orv_Camera();
    app.camera->BuildPreviewGraph(SelectedVideoDevice(), width, height);
}

RecordingRequest MakeRequest(const char* path, int32_t width, int32_t height) {
    AppGlobals& app = App();
    RecordingRequest request;
    request.filePath = path;
    request.videoDevice = SelectedVideoDevice();
    request.videoCompressorIndex = app.videoCompressorChoice->value();
    request.audioDevice = SelectedAudioDevice();
    request.audioCompressorIndex = app.audioCompressorChoice->value();
    request.showTime = app.showTimeButton->value() != 0;
    request.width = static_cast<float>(width);
    request.height = static_cast<float>(height);
    request.font = app.overlayFont;
    return request;
}

// The file name the time gives, made unique in the video folder and created, held locked in
// App() while it is recorded into; false after telling the user why there is none.
bool CreateRecordingFile() {
    AppGlobals& app = App();
    char path[kPathBufferSize];
    if (app.videoFolder.empty()) {
        desktop::ShowMessageBox("", "Path Error!");
        return false;
    }
    if (!FormatTimeFilePath(app.videoFolder, desktop::LocalTimeNow(), ".avi", path)) {
        desktop::ShowMessageBox(kPathTooLong, "Path Error!");
        return false;
    }
    desktop::CreateFolderLastLevel(app.videoFolder);
    std::optional<std::string> file =
        desktop::CreateNewFile(path, kPathBufferSize - 1, &app.recordingFileLock);
    if (!file) {
        desktop::ShowMessageBox("", "Path Error!");
        return false;
    }
    app.recordingPath = *file;
    return true;
}

// After a start that failed, once its graph has stopped: the file made for it goes when
// nothing was recorded into it; one that holds frames or sound (the graph failed once it had
// run) is kept and completed as any stopped recording is. What the user is told of the file:
// "" when it went.
std::string EndFailedRecordingFile() {
    AppGlobals& app = App();
    const std::string path = app.recordingPath;
    if (!media::HoldsNothingRecorded(desktop::FileSystemPath(path))) {
        return KeptFileText(path, CompleteRecordingFile());
    }
    desktop::ReleaseFileLock(&app.recordingFileLock);
    desktop::RemoveFile(path);
    app.recordingPath.clear();
    return "";
}

// The label that tells the user the file is being finished, drawn at once: the drain blocks
// this thread for as long as the graph still writes.
void ShowFinishing() {
    App().recordButton->label(kFinishingLabel);
    App().recordButton->redraw();
    Fl::flush();
}

void StartRecording() {
    AppGlobals& app = App();
    if (!CreateRecordingFile()) {
        PutButtonUp();
        return;
    }
    app.recordButton->label(kStopLabel);
    const int32_t width = app.camera != nullptr ? app.camera->frameWidth : 0;
    const int32_t height = app.camera != nullptr ? app.camera->frameHeight : 0;
    DestroyCamera();
    app.camera = new Orv_Camera();
    // A graph that fails once it has run leaves a file: its message names the file.
    HoldRecordingMessages();
    if (app.camera->BuildRecordingGraph(MakeRequest(app.recordingPath.c_str(), width, height))) {
        ShowHeldRecordingMessage("");
        SetControlsActive(false);
        WatchRecording();
        return;
    }
    if (app.camera->mediaControl != nullptr) {
        app.camera->mediaControl->Stop();
    }
    DestroyCamera();
    const std::string fileText = EndFailedRecordingFile();
    BuildPreviewCamera(width, height);
    PutButtonUp();
    ShowHeldRecordingMessage(fileText);
}

}  // namespace

bool StopRecording() {
    AppGlobals& app = App();
    if (app.camera == nullptr || app.camera->recordCallback == nullptr) {
        PutButtonUp();
        return true;
    }
    ShowFinishing();
    const int32_t width = app.camera->frameWidth;
    const int32_t height = app.camera->frameHeight;
    if (app.camera->mediaControl != nullptr) {
        app.camera->mediaControl->Stop();
    }
    DestroyCamera();
    const bool complete = CompleteRecordingFile();
    PutButtonUp();
    SetControlsActive(true);
    BuildPreviewCamera(width, height);
    FitVideoWindow();
    return complete;
}

void OnRecord(Fl_Widget* widget, void*) {
    if (static_cast<Fl_Button*>(widget)->value() == 1) {
        StartRecording();
    } else {
        StopRecording();
    }
}

}  // namespace orv
