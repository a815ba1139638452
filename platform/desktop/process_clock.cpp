/*
 * Measures elapsed time from one start point, set during static initialisation and shared by both
 * functions.
 */
#include "platform/desktop/process_clock.h"

#include <chrono>

namespace orv::desktop {
namespace {

const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

}  // namespace

int ProcessClockMs() {
    auto elapsed = std::chrono::steady_clock::now() - kProcessStart;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

double ProcessClockMsPrecise() {
    auto elapsed = std::chrono::steady_clock::now() - kProcessStart;
    // The double count keeps the fraction without a cast: 1500 microseconds give 1.5.
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace orv::desktop
