// The capture graph builder: helpers that find the parts around a capture device.
#pragma once

#include <memory>
#include <string>

#include "platform/media/graph/handles.h"

namespace orv::media {

class CaptureGraphBuilder {
  public:
    void SetFiltergraph(std::shared_ptr<Graph> graph) { graph_ = std::move(graph); }
    // The crossbar in front of the capture device filter, or null when it has none (a device
    // with a single input, a device that is no V4L2 node, a filter that is no device).
    std::unique_ptr<Crossbar> FindCrossbar(const Filter& source) const;
    // Adds an AVI multiplexer ("AVI Mux") feeding a file writer ("File Writer") that writes
    // path, joined, to the graph; both are handed out. False, leaving the places unchanged,
    // without a graph or when either cannot be made or added.
    bool SetOutputFileName(const std::string& path, Filter* aviMux, Filter* fileWriter) const;

  private:
    std::shared_ptr<Graph> graph_;
};

}  // namespace orv::media
