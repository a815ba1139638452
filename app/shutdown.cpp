#include "app/shutdown.h"

#include "app/saved_folders.h"
#include "capture/orv_camera.h"
#include "capture/property_pages.h"
#include "settings/settings_save.h"
#include "state/app_globals.h"

namespace orv {

void ShutDown() {
    AppGlobals& app = App();
    EndPropertyPages();  // no settings frame outlives the camera it shows
    if (app.camera != nullptr) {
        app.camera->StopGraph();
        delete app.camera;
        app.camera = nullptr;
    }
    SaveSettingsFile(kSettingsFileName, FoldersTree({app.photoFolder, app.videoFolder}), true);
}

}  // namespace orv
