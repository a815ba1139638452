// A media graph: named filters joined pin to pin, run and stopped as one.
//
// Graphs are built and controlled from one thread (the program's user-interface thread).
// Frames flow on the framework's own streaming threads. Errors that happen while the graph
// runs (a device lost or busy, formats that do not meet) are caught from the graph's message
// bus without a main loop: the graph then counts as failed, Run answers false and the error's
// texts stay readable. Nothing is ever thrown or shown.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/media/graph/handles.h"

namespace orv::media {

class Graph {
  public:
    struct Impl;
    // A new empty graph; null only when the framework cannot make one.
    static std::shared_ptr<Graph> Create();
    // Stops the graph (as Stop) before it goes.
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Adds the filter under name. False for a null filter, a filter already in a graph, or a
    // name already taken in this graph.
    bool AddFilter(const Filter& filter, const std::string& name);

    // Joins an output pin to an input pin of filters in this graph: directly when their formats
    // meet, otherwise through the converter or decoder that makes them meet (colour conversion
    // for uncompressed video, a decoder first for compressed video such as MJPEG, conversion
    // and resampling for audio). A format chosen on the output pin with SetFormat is kept: the
    // pin then delivers exactly that format. False when nothing makes the formats meet or a
    // pin is null, already joined or not in this graph; nothing is left inserted then.
    bool Connect(const Pin& output, const Pin& input);

    // Starts the graph; later calls leave a running graph running. False once the graph has
    // failed (the error's texts tell why) or when it cannot start.
    bool Run();
    // After Run: waits up to limit until the whole graph plays (for a graph with live sources
    // and a file writer: until data has reached the writer). True when it plays; false when it
    // failed or did not get there in time.
    bool WaitUntilPlaying(std::chrono::milliseconds limit);
    // Stops the graph and ends its streaming threads. A playing graph that holds a multiplexer
    // is first drained (end of stream, waited for as long as data still goes into or out of the
    // multiplexer: up to 5 s without any and 30 s in all) so that its file is complete, with
    // its index; also once the graph has failed, since the other streams still hold data. A
    // drain that does not end so is cut: what the graph still holds is dropped and the file
    // stays as far as it got, unfinished. Never waits for a stream that cannot move. Harmless
    // on a graph that never ran or already stopped.
    void Stop();

    bool HasFailed() const;
    // A message for the user ("Could not read from resource.") and the framework's detail for
    // a developer; both empty while the graph has not failed.
    std::string ErrorMessage() const;
    std::string ErrorDetail() const;
    // The name the failing filter was added under (AddFilter); "" while the graph has not
    // failed or when the failure came from no filter of the graph.
    std::string FailedFilterName() const;

    Impl& impl() { return *impl_; }

  private:
    Graph();
    // True once the end of stream has passed the whole graph; false when the drain stalled or
    // took too long.
    bool WaitForDrain();
    std::unique_ptr<Impl> impl_;
};

// The run-and-stop view of a graph; it keeps the graph alive.
class MediaControl {
  public:
    explicit MediaControl(std::shared_ptr<Graph> graph) : graph_(std::move(graph)) {}
    bool Run() { return graph_->Run(); }
    bool WaitUntilPlaying(std::chrono::milliseconds limit) {
        return graph_->WaitUntilPlaying(limit);
    }
    void Stop() { graph_->Stop(); }

  private:
    std::shared_ptr<Graph> graph_;
};

// The event view of a graph: whether it failed and why; it keeps the graph alive.
class MediaEvents {
  public:
    explicit MediaEvents(std::shared_ptr<Graph> graph) : graph_(std::move(graph)) {}
    bool HasFailed() const { return graph_->HasFailed(); }
    std::string ErrorMessage() const { return graph_->ErrorMessage(); }
    std::string ErrorDetail() const { return graph_->ErrorDetail(); }

  private:
    std::shared_ptr<Graph> graph_;
};

}  // namespace orv::media
