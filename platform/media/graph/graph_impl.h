// Inside of a Graph, for the layer's own sources only.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/graph/graph.h"
#include "platform/media/writer/file_flusher.h"

namespace orv::media {

struct Graph::Impl {
    GstElement* pipeline = nullptr;  // owned
    bool started = false;            // user-interface thread only
    // One for each file writer of the graph, from the start until the graph has stopped (the
    // files are closed then). User-interface thread only.
    std::vector<std::unique_ptr<FileFlusher>> fileFlushers;
    // Buffers that went into or out of a multiplexer so far: how a drain sees its progress.
    // Counted on the streaming threads.
    std::atomic<uint64_t> multiplexerTraffic{0};

    // Written by the bus handler on whichever thread posts, read by the graph's thread.
    mutable std::mutex mutex;
    std::condition_variable endOfStreamSeen;  // also told of failures and state changes
    bool failed = false;
    bool endOfStream = false;
    bool playing = false;  // the pipeline itself reached PLAYING (and has not stopped since)
    std::string errorMessage;
    std::string errorDetail;
    std::string failedFilter;  // name of the graph's filter the error came from, "" if unknown

    void RecordError(const std::string& message, const std::string& detail,
                     const std::string& filter = "");
};

// Whether the element is a multiplexer (by its factory's class).
bool IsMultiplexer(GstElement* element);

// Intelligent connect within bin (see Graph::Connect).
bool ConnectPads(GstBin* bin, GstPad* output, GstPad* input);

}  // namespace orv::media
