#include "app/shutdown.h"

#include "app/app_globals.h"
#include "capture/orv_camera.h"

namespace orv {

void ShutDown() {
    AppGlobals& app = App();
    if (app.camera != nullptr) {
        app.camera->StopGraph();
        delete app.camera;
        app.camera = nullptr;
    }
}

}  // namespace orv
