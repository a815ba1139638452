#include "app/startup.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>

#include <memory>
#include <string>

#include "actions/recording/recording_repair.h"
#include "app/build_windows.h"
#include "app/devices/device_lists.h"
#include "app/devices/device_lists_watch.h"
#include "app/panel/saved_folders.h"
#include "app/window_callbacks.h"
#include "capture/orv_camera.h"
#include "display/stamp/overlay_text.h"
#include "display/window/video_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/program_icon.h"
#include "platform/desktop/termination_signals.h"
#include "settings/settings_file.h"
#include "state/app_globals.h"

namespace orv {
namespace {

// The device choices show the first items selected; the compressors, the preferred ones.
void FillDeviceLists(const Orv_Camera& inventory) {
    AppGlobals& app = App();
    ShowStartupDeviceLists(inventory.videoDevices, inventory.audioDevices);
    FillChoice(app.videoCompressorChoice, inventory.videoCompressors, ItemTextRule::kDropSlashes);
    app.videoCompressorChoice->value(PreferredIndex(inventory.videoCompressors, "DV Video"));
    FillChoice(app.audioCompressorChoice, inventory.audioCompressors, ItemTextRule::kDropSlashes);
    app.audioCompressorChoice->value(PreferredIndex(inventory.audioCompressors, "MPEG"));
}

void RestoreFoldersFromFile() {
    AppGlobals& app = App();
    Folders folders{app.photoFolder, app.videoFolder};
    RestoreFolders(LoadSettingsFile(kSettingsFileName), &folders);
    app.photoFolder = folders.photo;
    app.videoFolder = folders.video;
}

// A signal that asks the program to end takes the close box's way.
void CloseControlWindow() {
    App().mainWindow->do_callback();
}

}  // namespace

int RunProgram() {
    AppGlobals& app = App();
    Fl::lock();  // lets worker threads hand work to this thread with Fl::awake
    desktop::SetProgramWindowClass();
    StartDeviceListWatch();  // the lists of start-up then follow every change after them
    auto inventory = std::make_unique<Orv_Camera>();
    app.camera = inventory.get();
    inventory->EnumerateDevices();
    if (inventory->videoDevices.empty()) {
        app.camera = nullptr;
        inventory.reset();
        StopDeviceListWatch();
        desktop::ShowMessageBox("No Camera", "Message");
        return 0;
    }

    RestoreFoldersFromFile();
    BuildWindows();
    app.mainWindow->callback(OnMainWindowClose);
    desktop::CallOnTerminationSignal(CloseControlWindow);
    desktop::SetProgramIcon(app.mainWindow);
    app.mainWindow->show();
    CreateStartupVideoWindow();
    FillDeviceLists(*inventory);
    app.camera = nullptr;
    inventory.reset();

    app.videoDeviceChoice->do_callback();  // opens the first device
    InitOverlayFont(&app.overlayFont, app.captureWidth, app.captureHeight);
    StartRecordingRepair(app.videoFolder);  // beside the window, which answers meanwhile

    return Fl::run();
}

}  // namespace orv
