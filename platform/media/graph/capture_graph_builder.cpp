/*
 * Looks up the crossbar belonging to a capture filter's device path, and builds the end of an AVI
 * recording chain in the graph set by SetFiltergraph. Only the second task needs that graph.
 */
#include "platform/media/graph/capture_graph_builder.h"

#include "platform/media/formats/crossbar.h"
#include "platform/media/graph/filter.h"
#include "platform/media/graph/graph.h"
#include "platform/media/graph/pin.h"

namespace orv::media {

std::unique_ptr<Crossbar> CaptureGraphBuilder::FindCrossbar(const Filter& source) const {
    if (source == nullptr) {
        return nullptr;
    }
    auto crossbar = std::make_unique<Crossbar>(source->DevicePath());
    // A crossbar that did not open is destroyed here and null is returned.
    return crossbar->IsOpen() ? std::move(crossbar) : nullptr;
}

bool CaptureGraphBuilder::SetOutputFileName(const std::string& path, Filter* aviMux,
                                            Filter* fileWriter) const {
    if (graph_ == nullptr) {
        return false;
    }
    Filter mux = CreateFilter(FilterKind::AviMux);
    Filter writer = CreateFilter(FilterKind::FileWriter);
    // The qualifier reaches the free function, which this method's name hides. Both filters join
    // the graph before their pins are connected.
    if (mux == nullptr || writer == nullptr || !media::SetOutputFileName(writer, path) ||
        !graph_->AddFilter(mux, "AVI Mux") || !graph_->AddFilter(writer, "File Writer") ||
        !graph_->Connect(GetPinOfDirection(mux, PinDirection::Output, 0),
                         GetPinOfDirection(writer, PinDirection::Input, 0))) {
        return false;
    }
    *aviMux = std::move(mux);
    *fileWriter = std::move(writer);
    return true;
}

}  // namespace orv::media
