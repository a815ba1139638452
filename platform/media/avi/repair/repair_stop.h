// Stops a repair from another thread. Shared by the thread that repairs and the one that
// stops it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace orv::media {

class RepairStop {
  public:
    // Once it returns, the repair replaces no file any more; the one it writes is removed by
    // the repairing thread as soon as it sees the stop (within milliseconds).
    void Stop();
    bool Stopped() const;
    // Waits for seconds, or less when stopped; false when stopped.
    bool Sleep(double seconds);
    // Runs replace unless stopped, and holds a Stop back until it has run.
    bool UnlessStopped(const std::function<bool()>& replace);

  private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool stopped_ = false;
};

}  // namespace orv::media
