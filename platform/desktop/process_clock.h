#pragma once

namespace orv::desktop {

// Milliseconds since the process started, on a steady clock (not CPU time). Any thread.
int ProcessClockMs();

}  // namespace orv::desktop
