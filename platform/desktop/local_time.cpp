/*
 * Converts the current time with localtime_r, which avoids localtime's shared buffer.
 */
#include "platform/desktop/local_time.h"

namespace orv::desktop {

std::tm LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace orv::desktop
