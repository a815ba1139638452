/*
 * Shows and hides the About window, and runs the orderly shutdown before it ends the process with
 * code 0.
 */
#include "app/window_callbacks.h"

#include <FL/Fl_Double_Window.H>

#include <cstdlib>

#include "app/shutdown.h"
#include "state/app_globals.h"

namespace orv {

void OnAbout(Fl_Widget*, void*) {
    App().aboutWindow->show();
}

void OnAboutOk(Fl_Widget*, void*) {
    App().aboutWindow->hide();
}

void OnCompressorChoice(Fl_Widget*, void*) {}

void OnMainWindowClose(Fl_Widget*, void*) {
    ShutDown();
    std::exit(0);
}

}  // namespace orv
