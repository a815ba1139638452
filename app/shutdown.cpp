#include "app/shutdown.h"

#include <FL/Fl_Button.H>

#include <chrono>

#include "actions/recording/recording_repair.h"
#include "app/devices/device_lists_watch.h"
#include "app/panel/saved_folders.h"
#include "capture/orv_camera.h"
#include "capture/property_pages.h"
#include "platform/desktop/disk_flush.h"
#include "settings/settings_save.h"
#include "state/app_globals.h"

namespace orv {
namespace {

// How long the end waits for the flushes still going (a take finished just now, a picture or
// the settings file on a slow disk).
constexpr auto kFlushLimit = std::chrono::seconds(10);

}  // namespace

void ShutDown() {
    AppGlobals& app = App();
    // The folders first: every step after this one may wait on something outside the program
    // (a camera, a sound server, the disk), each for a bounded time.
    SaveSettingsFile(kSettingsFileName, FoldersTree({app.photoFolder, app.videoFolder}), true);
    EndRecordingRepair();  // leaves every file as it was
    EndPropertyPages();    // no settings frame outlives the camera it shows
    // A running recording is ended the way its button ends it, which completes the file.
    if (app.camera != nullptr && app.recordButton->value() == 1) {
        app.recordButton->value(0);
        app.recordButton->do_callback();
    }
    if (app.camera != nullptr) {
        app.camera->StopGraph();
        delete app.camera;
        app.camera = nullptr;
    }
    StopDeviceListWatch();
    desktop::WaitForFlushes(kFlushLimit);
}

}  // namespace orv
