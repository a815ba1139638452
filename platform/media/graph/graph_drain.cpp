// The stop of a graph: a graph with a multiplexer is drained first, so that its file gets its
// index, but only as long as the drain moves and never past a bound; a drain that cannot end
// is cut by flushing, so that nothing holds the teardown up.
#include <gst/gst.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/media/graph/graph.h"
#include "platform/media/graph/graph_impl.h"
#include "platform/media/graph/thread_handover.h"

namespace orv::media {
namespace {

// A drain ends once the end of stream has passed the whole graph. It goes on while data still
// goes into or out of a multiplexer (a long backlog in front of a slow compressor takes longer
// than any fixed limit would allow for), is given up after kDrainStallLimit without any, and
// never takes longer than kDrainLimit in all.
constexpr auto kDrainStallLimit = std::chrono::seconds(5);
constexpr auto kDrainLimit = std::chrono::seconds(30);
constexpr auto kDrainSlice = std::chrono::milliseconds(250);

template <typename Visit>
void ForEachElement(GstIterator* elements, Visit visit) {
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(elements, &item)) {
            case GST_ITERATOR_OK:
                visit(GST_ELEMENT(g_value_get_object(&item)));
                g_value_reset(&item);
                break;
            case GST_ITERATOR_RESYNC:
                gst_iterator_resync(elements);
                break;
            default:
                done = true;
                break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

bool HoldsMultiplexer(GstBin* bin) {
    bool found = false;
    ForEachElement(gst_bin_iterate_elements(bin),
                   [&found](GstElement* element) { found = found || IsMultiplexer(element); });
    return found;
}

// Only a playing graph can be drained: in any other state the sinks hold the first data they
// got (waiting to play) and nothing behind it moves, the end of stream included. A graph whose
// start failed stays there.
bool Playing(GstElement* pipeline) {
    GstState state = GST_STATE_NULL;
    gst_element_get_state(pipeline, &state, nullptr, 0);
    return state == GST_STATE_PLAYING;
}

// Sends the end of stream into every source of the graph, each from a thread of its own. A
// source takes the event only once its streaming thread is free, and that thread may be held
// in a full queue in front of a multiplexer that waits for another stream: the graph's thread
// must not wait for that, and one stuck source must not keep the others from ending. (The
// graph's own send_event would send them one after the other, holding the graph's state lock
// all the while, which the teardown needs.) The threads end once each source has taken the
// event, at the latest when the teardown has flushed what held them.
class EndOfStreamSenders {
  public:
    explicit EndOfStreamSenders(GstBin* graph) {
        ForEachElement(gst_bin_iterate_sources(graph), [this](GstElement* source) {
            gst_object_ref(source);
            threads_.emplace_back([source] {
                gst_element_send_event(source, gst_event_new_eos());
                gst_object_unref(source);
            });
        });
    }
    ~EndOfStreamSenders() {
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    EndOfStreamSenders(const EndOfStreamSenders&) = delete;
    EndOfStreamSenders& operator=(const EndOfStreamSenders&) = delete;

  private:
    std::vector<std::thread> threads_;
};

// Starts a flush at every input of every element of the graph, and of the bins in it, the
// multiplexer's and the sinks' first: every streaming thread blocked in a full queue, in a
// multiplexer waiting for another stream, in a sink waiting to play or at a compressor's output
// returns at once and leaves its data, and the sources' end of stream can be taken. What the
// flush drops never reaches the file.
void FlushInputs(GstBin* bin) {
    ForEachElement(gst_bin_iterate_sorted(bin), [](GstElement* element) {
        if (GST_IS_BIN(element)) {
            FlushInputs(GST_BIN(element));
        }
        GstIterator* pads = gst_element_iterate_sink_pads(element);
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
            gst_pad_send_event(GST_PAD(g_value_get_object(&item)), gst_event_new_flush_start());
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(pads);
    });
}

}  // namespace

// A multiplexer writes its index and the final sizes only when the end of every stream has
// reached it; a graph taken straight to NULL leaves a file without them. So the end is sent
// and waited for, also after a failure: a failed source has ended its own stream already, and
// the others still have to end theirs. A drain that does not end in time leaves the file as
// far as it got, without its index, for the repair of unfinished files.
void Graph::Stop() {
    GstBin* graph = GST_BIN(impl_->pipeline);
    if (impl_->started && HoldsMultiplexer(graph) && Playing(impl_->pipeline)) {
        EndOfStreamSenders senders(graph);
        if (!WaitForDrain()) {
            FlushInputs(graph);
        }
        gst_element_set_state(impl_->pipeline, GST_STATE_NULL);
    } else {
        gst_element_set_state(impl_->pipeline, GST_STATE_NULL);
    }
    MarkHandover();               // the streaming threads have stopped: what they touched may go
    impl_->fileFlushers.clear();  // the files are closed: their last flush begins
    impl_->started = false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->playing = false;
}

bool Graph::WaitForDrain() {
    const auto begun = std::chrono::steady_clock::now();
    auto movedLast = begun;
    uint64_t traffic = impl_->multiplexerTraffic.load();
    std::unique_lock<std::mutex> lock(impl_->mutex);
    while (!impl_->endOfStreamSeen.wait_for(lock, kDrainSlice,
                                            [this] { return impl_->endOfStream; })) {
        const auto now = std::chrono::steady_clock::now();
        const uint64_t moved = impl_->multiplexerTraffic.load();
        if (moved != traffic) {
            traffic = moved;
            movedLast = now;
        }
        if (now - movedLast >= kDrainStallLimit || now - begun >= kDrainLimit) {
            return false;
        }
    }
    return true;
}

}  // namespace orv::media
