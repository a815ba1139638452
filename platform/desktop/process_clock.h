#pragma once

namespace orv::desktop {

// Milliseconds since the process started, on a steady clock (not CPU time). Any thread.
int ProcessClockMs();

// The same clock with the fraction of a millisecond: ProcessClockMs() is this value truncated.
// For pacing that must not lose up to a millisecond to rounding. Any thread.
double ProcessClockMsPrecise();

}  // namespace orv::desktop
