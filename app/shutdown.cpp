#include "app/shutdown.h"

#include <FL/Fl_Button.H>

#include "actions/recording/recording_repair.h"
#include "app/devices/device_lists_watch.h"
#include "app/panel/saved_folders.h"
#include "capture/orv_camera.h"
#include "capture/property_pages.h"
#include "settings/settings_save.h"
#include "state/app_globals.h"

namespace orv {

void ShutDown() {
    AppGlobals& app = App();
    EndRecordingRepair();  // leaves every file as it was
    EndPropertyPages();    // no settings frame outlives the camera it shows
    StopDeviceListWatch();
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
    SaveSettingsFile(kSettingsFileName, FoldersTree({app.photoFolder, app.videoFolder}), true);
}

}  // namespace orv
