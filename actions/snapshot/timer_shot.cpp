#include "actions/snapshot/timer_shot.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

#include <cstdio>
#include <cstring>

#include "platform/desktop/process_clock.h"
#include "state/app_globals.h"

namespace orv {

void OnTimerShot(Fl_Widget*, void*) {
    App().timerCountdown = 5;
}

void CountdownStep() {
    AppGlobals& app = App();
    if (app.timerCountdown == -1) {
        if (app.countdownText[0] != '\0') {
            std::memset(app.countdownText, 0, sizeof app.countdownText);
            app.countdownBox->label(app.countdownText);
        }
        return;
    }
    std::snprintf(app.countdownText, sizeof app.countdownText, "%d", app.timerCountdown);
    app.countdownBox->label(app.countdownText);
    if (app.timerCountdown == 0) {
        // One shot per countdown: the count ends here, so a message box closed within the
        // second that "0" would stand does not bring a second shot and a second box.
        app.snapShotButton->do_callback();
        app.timerCountdown = -1;
        return;
    }
    int now = desktop::ProcessClockMs();
    if (now - app.lastCountdownTick > 1000) {
        --app.timerCountdown;
        app.lastCountdownTick = now;
    }
}

}  // namespace orv
