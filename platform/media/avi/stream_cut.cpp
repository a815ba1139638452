#include "platform/media/avi/stream_cut.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/media/graph/thread_handover.h"

namespace orv::media {
namespace {

// Shared by the inputs of one multiplexer: the running time at which the first stream ended.
struct StreamEnd {
    std::atomic<GstClockTime> first{GST_CLOCK_TIME_NONE};
};

// One probe's view of one stream; touched only by the streaming thread that passes that pad.
struct StreamWatch {
    std::shared_ptr<StreamEnd> end;
    bool endsStream;  // at the head of an input: its end of stream sets the shared end
    GstSegment segment{};
    GstClockTime reached = GST_CLOCK_TIME_NONE;  // running time of the end of its last buffer
};

GstClockTime RunningTime(const GstSegment& segment, GstClockTime time) {
    return GST_CLOCK_TIME_IS_VALID(time)
               ? gst_segment_to_running_time(&segment, GST_FORMAT_TIME, time)
               : GST_CLOCK_TIME_NONE;
}

GstPadProbeReturn OnEvent(StreamWatch& watch, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        gst_segment_copy_into(segment, &watch.segment);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS && watch.endsStream &&
               GST_CLOCK_TIME_IS_VALID(watch.reached)) {
        GstClockTime none = GST_CLOCK_TIME_NONE;
        watch.end->first.compare_exchange_strong(none, watch.reached);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnBuffer(StreamWatch& watch, GstBuffer* buffer) {
    const GstClockTime start = RunningTime(watch.segment, GST_BUFFER_PTS(buffer));
    const GstClockTime cut = watch.end->first.load();
    if (GST_CLOCK_TIME_IS_VALID(cut) && GST_CLOCK_TIME_IS_VALID(start) && start >= cut) {
        return GST_PAD_PROBE_DROP;
    }
    if (GST_CLOCK_TIME_IS_VALID(start)) {
        const GstClockTime duration =
            GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
        watch.reached = start + duration;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnStreamData(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
    StreamingEntry entry;
    auto& watch = *static_cast<StreamWatch*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        return OnBuffer(watch, GST_PAD_PROBE_INFO_BUFFER(info));
    }
    return OnEvent(watch, GST_PAD_PROBE_INFO_EVENT(info));
}

void Watch(GstPad* pad, const std::shared_ptr<StreamEnd>& end, bool endsStream) {
    auto* watch = new StreamWatch{end, endsStream};
    gst_segment_init(&watch->segment, GST_FORMAT_TIME);
    gst_pad_add_probe(pad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      OnStreamData, watch,
                      [](gpointer data) { delete static_cast<StreamWatch*>(data); });
}

// The input of the queue that feeds the multiplexer's input, if a queue does: a stream's end
// is seen there as soon as its source ends, before the queue has let out what it holds.
GstPad* QueueInputBefore(GstPad* multiplexerInput) {
    GstPad* peer = gst_pad_get_peer(multiplexerInput);
    GstElement* element = peer != nullptr ? gst_pad_get_parent_element(peer) : nullptr;
    GstElementFactory* factory = element != nullptr ? gst_element_get_factory(element) : nullptr;
    GstPad* input = nullptr;
    if (factory != nullptr && std::strcmp(GST_OBJECT_NAME(factory), "queue") == 0) {
        input = gst_element_get_static_pad(element, "sink");
    }
    if (element != nullptr) {
        gst_object_unref(element);
    }
    if (peer != nullptr) {
        gst_object_unref(peer);
    }
    return input;
}

}  // namespace

void EndStreamsTogether(GstElement* multiplexer) {
    auto end = std::make_shared<StreamEnd>();
    GstIterator* inputs = gst_element_iterate_sink_pads(multiplexer);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(inputs, &item) == GST_ITERATOR_OK) {
        GstPad* input = GST_PAD(g_value_get_object(&item));
        GstPad* queueInput = QueueInputBefore(input);
        Watch(input, end, queueInput == nullptr);
        if (queueInput != nullptr) {
            Watch(queueInput, end, true);
            gst_object_unref(queueInput);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(inputs);
}

}  // namespace orv::media
