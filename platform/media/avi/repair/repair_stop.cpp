/*
 * One mutex guards the stop flag, which is never cleared, so a stop is final.
 */
#include "platform/media/avi/repair/repair_stop.h"

#include <chrono>

namespace orv::media {

void RepairStop::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    woken_.notify_all();
}

bool RepairStop::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

bool RepairStop::Sleep(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    woken_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; });
    return !stopped_;
}

// The mutex stays held while replace runs, so replace must not call into this object, or it would
// deadlock.
bool RepairStop::UnlessStopped(const std::function<bool()>& replace) {
    std::lock_guard<std::mutex> lock(mutex_);
    return !stopped_ && replace();
}

}  // namespace orv::media
