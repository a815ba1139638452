#include "platform/media/graph/thread_handover.h"

#include <atomic>

namespace orv::media {
namespace {

// Each mark reads what every earlier mark published and publishes what its own thread did.
std::atomic<unsigned long> handovers{0};

}  // namespace

void MarkHandover() {
    handovers.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace orv::media
