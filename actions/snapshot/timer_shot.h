// "Timer shot": a countdown from 5 in the countdown box, then a snapshot.
#pragma once

class Fl_Widget;

namespace orv {

// Callback of "Timer shot": (re)starts the countdown at 5.
void OnTimerShot(Fl_Widget* widget, void* data);

// The first step of every video loop pass: shows the count (or nothing when idle), counts down
// once more than 1000 ms have passed since the last step, and on the pass that finds 0 takes
// the snapshot and ends the countdown. User-interface thread.
void CountdownStep();

}  // namespace orv
