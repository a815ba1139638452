/*
 * Opens a crossbar on the source filter's device path and gives it back only when it opened, null
 * otherwise.
 */
#include "platform/media/capture_graph_builder.h"

#include "platform/media/crossbar.h"
#include "platform/media/filter.h"

namespace orv::media {

std::unique_ptr<Crossbar> CaptureGraphBuilder::FindCrossbar(const Filter& source) const {
    if (source == nullptr) {
        return nullptr;
    }
    auto crossbar = std::make_unique<Crossbar>(source->DevicePath());
    return crossbar->IsOpen() ? std::move(crossbar) : nullptr;
}

}  // namespace orv::media
