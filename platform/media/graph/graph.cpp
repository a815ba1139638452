/*
 * Builds a pipeline, joins its filters and starts it, while a bus handler on the posting threads
 * records failures, end of stream and the playing state. Filters must be added before they are
 * connected, since Connect accepts only pads of elements in the pipeline. Run watches the
 * multiplexers before the state change and makes the file flushers after it, when the files are
 * open. The handler and the controlling thread share flags and error texts under Impl's mutex, and
 * one condition variable wakes both WaitUntilPlaying and the drain.
 */
#include "platform/media/graph/graph.h"

#include <chrono>

#include "platform/media/avi/stream_cut.h"
#include "platform/media/graph/filter_impl.h"
#include "platform/media/graph/graph_impl.h"
#include "platform/media/graph/pin_impl.h"
#include "platform/media/graph/thread_handover.h"

namespace orv::media {
namespace {

std::string ErrorText(const GError* error) {
    return error != nullptr && error->message != nullptr ? error->message : "";
}

// The name of the pipeline's own child that holds object (a filter of the graph, or an element
// inside one); "" when object is not inside the pipeline.
std::string FilterHolding(GstObject* object, GstElement* pipeline) {
    // Climbs from the object towards the pipeline, holding a reference on the current step. For an
    // element inside a bin named "dec", the first parent is dec, whose own parent is the pipeline,
    // so the climb ends with "dec". The pipeline itself has no parent and gives an empty name.
    std::string name;
    GstObject* current = object != nullptr ? GST_OBJECT(gst_object_ref(object)) : nullptr;
    while (current != nullptr) {
        GstObject* parent = gst_object_get_parent(current);
        if (parent == GST_OBJECT(pipeline)) {
            name = GST_OBJECT_NAME(current);
        }
        gst_object_unref(current);
        current = parent == GST_OBJECT(pipeline) ? nullptr : parent;
        if (current == nullptr && parent != nullptr) {
            gst_object_unref(parent);
        }
    }
    return name;
}

// Runs on the thread that posts: keeps what the graph needs to know and drops every message,
// so that nothing piles up on a bus that no main loop reads.
GstBusSyncReply OnBusMessage(GstBus* /*bus*/, GstMessage* message, gpointer data) {
    StreamingEntry entry;
    auto* impl = static_cast<Graph::Impl*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        impl->RecordError(ErrorText(error), debug != nullptr ? debug : "",
                          FilterHolding(GST_MESSAGE_SRC(message), impl->pipeline));
        g_clear_error(&error);
        g_free(debug);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        // The pipeline posts this only once all its sinks have reached their end, so it stands for
        // the whole graph.
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->endOfStream = true;
        impl->endOfStreamSeen.notify_all();
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STATE_CHANGED &&
               GST_MESSAGE_SRC(message) == GST_OBJECT(impl->pipeline)) {
        GstState state = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &state, nullptr);
        // The children's state changes come over this bus too, hence the test of the source. A
        // step down to PAUSED clears the flag again.
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->playing = state == GST_STATE_PLAYING;
        impl->endOfStreamSeen.notify_all();
    }
    // A handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GstPadProbeReturn CountTraffic(GstPad* /*pad*/, GstPadProbeInfo* /*info*/, gpointer data) {
    StreamingEntry entry;
    static_cast<std::atomic<uint64_t>*>(data)->fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

void CountBuffersOfPads(GstElement* element, std::atomic<uint64_t>* traffic) {
    GstIterator* pads = gst_element_iterate_pads(element);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        // Only pads that exist now are counted, so the inputs must be connected before the start.
        // An avimux with one video and one audio input gets three probes, its output included.
        gst_pad_add_probe(GST_PAD(g_value_get_object(&item)), GST_PAD_PROBE_TYPE_BUFFER,
                          CountTraffic, traffic, nullptr);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
}

// Every multiplexer of the graph ends its streams together (see EndStreamsTogether) and counts
// the buffers through it into traffic, which outlives the pads (it belongs to the graph).
void WatchMultiplexers(GstBin* bin, std::atomic<uint64_t>* traffic) {
    GstIterator* elements = gst_bin_iterate_elements(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        GstElement* element = GST_ELEMENT(g_value_get_object(&item));
        if (IsMultiplexer(element)) {
            EndStreamsTogether(element);
            CountBuffersOfPads(element, traffic);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

bool IsFileWriter(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr && g_strcmp0(GST_OBJECT_NAME(factory), "filesink") == 0;
}

// A flusher for the file of every file writer of the graph.
void FlushWrittenFiles(GstBin* bin, std::vector<std::unique_ptr<FileFlusher>>* flushers) {
    GstIterator* elements = gst_bin_iterate_sinks(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        GstElement* element = GST_ELEMENT(g_value_get_object(&item));
        gchar* location = nullptr;
        if (IsFileWriter(element)) {
            g_object_get(element, "location", &location, nullptr);
        }
        if (location != nullptr) {
            flushers->push_back(std::make_unique<FileFlusher>(location));
        }
        g_free(location);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

bool InBin(GstPad* pad, GstElement* bin) {
    GstElement* element = gst_pad_get_parent_element(pad);
    if (element == nullptr) {
        return false;
    }
    // Only a direct child counts; an element inside a nested bin does not.
    const bool inside = GST_OBJECT_PARENT(element) == GST_OBJECT(bin);
    gst_object_unref(element);
    return inside;
}

}  // namespace

bool IsMultiplexer(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    const gchar* klass = factory != nullptr
                             ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS)
                             : nullptr;
    // Case matters: "Codec/Muxer" matches, while "Codec/Demuxer" has a small m and does not.
    return klass != nullptr && g_strstr_len(klass, -1, "Muxer") != nullptr;
}

void Graph::Impl::RecordError(const std::string& message, const std::string& detail,
                              const std::string& filter) {
    std::lock_guard<std::mutex> lock(mutex);
    // Keeps the first error only: one broken stream can make further filters report errors of
    // their own, which would hide the cause. Waiters are woken either way.
    if (!failed) {
        failed = true;
        errorMessage = message;
        errorDetail = detail;
        failedFilter = filter;
    }
    endOfStreamSeen.notify_all();
}

Graph::Graph() : impl_(std::make_unique<Impl>()) {}

std::shared_ptr<Graph> Graph::Create() {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    if (pipeline == nullptr) {
        return nullptr;
    }
    std::shared_ptr<Graph> graph(new Graph());
    graph->impl_->pipeline = GST_ELEMENT(gst_object_ref_sink(pipeline));
    // The graph runs by the system's monotonic clock, never by a device's: a microphone's
    // clock stands still while it delivers nothing, and the camera's frames would wait for it.
    GstClock* clock = gst_system_clock_obtain();
    // The system clock is one object for the whole process, so this setting reaches its other
    // users as well.
    g_object_set(clock, "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr);
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);
    GstBus* bus = gst_element_get_bus(pipeline);
    // The handler gets a bare pointer to Impl, which stays valid because the destructor removes
    // the handler before Impl goes.
    gst_bus_set_sync_handler(bus, OnBusMessage, graph->impl_.get(), nullptr);
    gst_object_unref(bus);
    return graph;
}

Graph::~Graph() {
    // Stop comes first: it ends the streaming threads, so that none is still posting when the
    // handler is removed and Impl freed.
    Stop();
    GstBus* bus = gst_element_get_bus(impl_->pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(impl_->pipeline);
}

bool Graph::AddFilter(const Filter& filter, const std::string& name) {
    GstElement* element = ElementOf(filter);
    if (element == nullptr || GST_OBJECT_PARENT(element) != nullptr) {
        return false;
    }
    // The search also enters nested bins, so a name used inside one counts as taken. The result
    // carries a reference.
    GstElement* existing = gst_bin_get_by_name(GST_BIN(impl_->pipeline), name.c_str());
    if (existing != nullptr) {
        gst_object_unref(existing);
        return false;
    }
    // The name must be set first: an object that has a parent can no longer be renamed.
    return gst_object_set_name(GST_OBJECT(element), name.c_str()) &&
           gst_bin_add(GST_BIN(impl_->pipeline), element);
}

bool Graph::Connect(const Pin& output, const Pin& input) {
    GstPad* out = PadOf(output);
    // An input pin without a pad gets one on request, made for the formats the output delivers;
    // this remembers that the pad came from this call.
    bool requested = false;
    if (out != nullptr && input != nullptr && PadOf(input) == nullptr) {
        GstCaps* delivered = DeliveredCaps(out);
        requested = MakeRequestedInput(input, delivered);
        gst_caps_unref(delivered);
    }
    GstPad* in = PadOf(input);
    const bool connected =
        out != nullptr && in != nullptr && GST_PAD_DIRECTION(out) == GST_PAD_SRC &&
        GST_PAD_DIRECTION(in) == GST_PAD_SINK && !gst_pad_is_linked(out) &&
        !gst_pad_is_linked(in) && InBin(out, impl_->pipeline) && InBin(in, impl_->pipeline) &&
        ConnectPads(GST_BIN(impl_->pipeline), out, in);
    // Otherwise the element would keep an input that no stream feeds.
    if (!connected && requested) {
        ReturnRequestedInput(input);
    }
    return connected;
}

bool Graph::Run() {
    if (HasFailed()) {
        return false;
    }
    if (!impl_->started) {
        impl_->started = true;
        WatchMultiplexers(GST_BIN(impl_->pipeline), &impl_->multiplexerTraffic);
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            // Left true by an earlier drained run, it would make the next drain end at once,
            // before the data is through.
            impl_->endOfStream = false;
        }
        MarkHandover();  // what the graph's filters hold reaches the streaming threads
        if (gst_element_set_state(impl_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // If an element posted its own error during the change, that one was recorded first
            // and this general text is dropped.
            impl_->RecordError("The graph could not start.", "");
        }
        FlushWrittenFiles(GST_BIN(impl_->pipeline), &impl_->fileFlushers);
    }
    // The change to PLAYING may still be under way: true means no failure so far, not that the
    // graph plays.
    return !HasFailed();
}

bool Graph::WaitUntilPlaying(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // End of stream wakes this wait too, so the condition is tested anew each time. A failure ends
    // it early, and a limit of zero just reports the present state.
    impl_->endOfStreamSeen.wait_for(lock, limit,
                                    [this] { return impl_->playing || impl_->failed; });
    return impl_->playing && !impl_->failed;
}

bool Graph::HasFailed() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->failed;
}

std::string Graph::ErrorMessage() const {
    // The text is copied under the lock, as a streaming thread may be writing it; once a failure
    // is recorded, later errors leave it unchanged.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->errorMessage;
}

std::string Graph::FailedFilterName() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->failedFilter;
}

std::string Graph::ErrorDetail() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->errorDetail;
}

}  // namespace orv::media
