/*
 * Passes the toggle's new value to the camera's record callback, and does nothing when there is no
 * camera or no callback.
 */
#include "display/stamp/show_time.h"

#include <FL/Fl_Button.H>

#include "capture/orv_camera.h"
#include "capture/video_grab_cb.h"
#include "state/app_globals.h"

namespace orv {

void OnShowTime(Fl_Widget* widget, void*) {
    Orv_Camera* camera = App().camera;
    if (camera != nullptr && camera->recordCallback != nullptr) {
        camera->recordCallback->SetShowTime(static_cast<Fl_Button*>(widget)->value() != 0);
    }
}

}  // namespace orv
