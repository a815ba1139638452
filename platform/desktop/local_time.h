#pragma once

#include <ctime>

namespace orv::desktop {

// The current calendar time broken down into local time. Any thread.
std::tm LocalTimeNow();

}  // namespace orv::desktop
