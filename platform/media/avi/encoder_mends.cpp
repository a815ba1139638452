/*
 * Gives an encoder's output buffers the times of the inputs they came from. A probe on the sink
 * pad queues each input's running time, and a probe on the source pad takes the oldest one for
 * each output and turns it into a position in the output segment. Both probes share one
 * mutex-guarded state. The pairing goes by count alone, so it holds only while the encoder gives
 * one output per input, in input order.
 */
#include "platform/media/avi/encoder_mends.h"

#include <deque>
#include <memory>
#include <mutex>

namespace orv::media {
namespace {

// The input times waiting for their outputs, and the segments of both sides. Shared by the
// probes of the encoder's two pads, which run on the streaming threads.
struct TimeRestorer {
    std::mutex mutex;
    std::deque<GstClockTime> runningTimes;  // of the inputs not yet encoded, oldest first
    // Both segments start as plain TIME segments, so a conversion is defined even before the first
    // segment event arrives.
    GstSegment inputSegment;
    GstSegment outputSegment;

    TimeRestorer() {
        gst_segment_init(&inputSegment, GST_FORMAT_TIME);
        gst_segment_init(&outputSegment, GST_FORMAT_TIME);
    }
};

using Shared = std::shared_ptr<TimeRestorer>;

TimeRestorer* RestorerOf(gpointer data) {
    return static_cast<Shared*>(data)->get();
}

void ReleaseRestorer(gpointer data) {
    delete static_cast<Shared*>(data);
}

// The parsed segment still belongs to the event, so it is copied under the lock. One in another
// format is ignored and the previous segment stays in force.
void TakeSegment(GstEvent* event, std::mutex& mutex, GstSegment* into) {
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    std::lock_guard<std::mutex> lock(mutex);
    if (segment->format == GST_FORMAT_TIME) {
        gst_segment_copy_into(segment, into);
    }
}

GstPadProbeReturn OnInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    TimeRestorer* restorer = RestorerOf(data);
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        std::lock_guard<std::mutex> lock(restorer->mutex);
        // Running time is the measure both segments share. An input without a valid time is queued
        // as well, since skipping it would pair every later output with the wrong input.
        restorer->runningTimes.push_back(gst_segment_to_running_time(
            &restorer->inputSegment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer)));
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        TakeSegment(event, restorer->mutex, &restorer->inputSegment);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        std::lock_guard<std::mutex> lock(restorer->mutex);
        // Inputs from before a flush yield no more outputs; their times, if kept, would go to the
        // frames that follow.
        restorer->runningTimes.clear();
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    TimeRestorer* restorer = RestorerOf(data);
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) == 0) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            TakeSegment(event, restorer->mutex, &restorer->outputSegment);
        }
        return GST_PAD_PROBE_OK;
    }
    GstClockTime time = GST_CLOCK_TIME_NONE;
    {
        std::lock_guard<std::mutex> lock(restorer->mutex);
        if (!restorer->runningTimes.empty()) {
            // With an input segment from 0 and an output segment from 1000 h, both at base 0 and
            // rate 1, an input at 40 ms has running time 40 ms and comes out at 1000 h + 40 ms.
            time = gst_segment_position_from_running_time(&restorer->outputSegment, GST_FORMAT_TIME,
                                                          restorer->runningTimes.front());
            restorer->runningTimes.pop_front();
        }
    }
    // With no input waiting, or no valid time for it, the buffer passes with the times it had.
    if (GST_CLOCK_TIME_IS_VALID(time)) {
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        // Making the buffer writable may replace it with a copy and use up the old reference, so
        // the probe must hand on the new pointer.
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        GST_BUFFER_PTS(buffer) = time;
        GST_BUFFER_DTS(buffer) = time;
    }
    return GST_PAD_PROBE_OK;
}

void AddProbe(GstElement* element, const char* padName, GstPadProbeType types,
              GstPadProbeCallback callback, const Shared& restorer) {
    GstPad* pad = gst_element_get_static_pad(element, padName);
    if (pad != nullptr) {
        // Each probe owns its own heap-held shared pointer, freed when the probe goes, so the
        // state lasts until the second probe is gone.
        gst_pad_add_probe(pad, types, callback, new Shared(restorer), ReleaseRestorer);
        gst_object_unref(pad);
    }
}

void RestoreInputTimes(GstElement* encoder) {
    auto restorer = std::make_shared<TimeRestorer>();
    AddProbe(encoder, "sink",
             static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                          GST_PAD_PROBE_TYPE_EVENT_FLUSH),
             OnInput, restorer);
    AddProbe(encoder, "src",
             static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
             OnOutput, restorer);
}

}  // namespace

void MendEncoder(GstElement* encoder) {
    GstElementFactory* factory = encoder != nullptr ? gst_element_get_factory(encoder) : nullptr;
    if (factory != nullptr && g_strcmp0(GST_OBJECT_NAME(factory), "avenc_mpeg4") == 0) {
        RestoreInputTimes(encoder);
    }
}

}  // namespace orv::media
