#include "platform/media/sound/sound_placer.h"

#include <gst/audio/audio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/media/graph/thread_handover.h"
#include "platform/media/sound/sound_placement.h"

namespace orv::media {
namespace {

// How often the placer's thread looks at the clock when nothing comes.
constexpr auto kWakeInterval = std::chrono::milliseconds(20);
// Input waiting for the placer's thread beyond this holds the microphone's thread (as a full
// queue does), so that a stream that cannot move does not pile up.
constexpr size_t kMaxWaitingBytes = 8 * 1024 * 1024;
// Silence goes out in pieces of at most a second.
constexpr int64_t kMaxSilenceSeconds = 1;

// What arrived on the sink pad, in order: a buffer or a serialized event.
struct Arrival {
    GstBuffer* buffer = nullptr;  // owned, or null
    GstEvent* event = nullptr;    // owned, or null
    int64_t time = 0;             // recording running time of its arrival (ns)
};

void Free(Arrival& arrival) {
    gst_clear_buffer(&arrival.buffer);
    if (arrival.event != nullptr) {
        gst_event_unref(arrival.event);
        arrival.event = nullptr;
    }
}

// Touched by the placer's own thread only (and by pad activation while that thread is stopped).
struct Output {
    std::optional<SoundPlacement> placement;  // from the first caps on
    GstAudioInfo info;
    std::deque<GstBuffer*> held;  // the placement's held blocks, owned
    bool segmentSent = false;
    bool ended = false;  // end of stream went out

    void Clear() {
        for (GstBuffer* buffer : held) {
            gst_buffer_unref(buffer);
        }
        held.clear();
        placement.reset();
        segmentSent = false;
        ended = false;
    }
};

// Shared by the microphone's streaming thread, the placer's thread and pad activation.
struct Shared {
    std::mutex lock;
    std::condition_variable wake;  // new input, flushing, or room for waiting input
    std::deque<Arrival> waiting;
    size_t waitingBytes = 0;
    bool flushing = true;
    GstFlowReturn downstream = GST_FLOW_OK;  // how the last push went; told to upstream

    void Clear() {
        for (Arrival& arrival : waiting) {
            Free(arrival);
        }
        waiting.clear();
        waitingBytes = 0;
    }
};

}  // namespace
}  // namespace orv::media

struct OrvSoundPlacer {
    GstElement parent;
    GstPad* sink;
    GstPad* src;
    orv::media::Shared* shared;  // owned
    orv::media::Output* output;  // owned
};

struct OrvSoundPlacerClass {
    GstElementClass parent;
};

G_DEFINE_TYPE(OrvSoundPlacer, orv_sound_placer, GST_TYPE_ELEMENT)

namespace orv::media {
namespace {

OrvSoundPlacer* PlacerOf(gpointer object) {
    return reinterpret_cast<OrvSoundPlacer*>(object);
}

// The element's running time now by the pipeline's clock; nothing before it plays.
std::optional<int64_t> RunningTimeNow(GstElement* element) {
    GstClock* clock = gst_element_get_clock(element);
    if (clock == nullptr) {
        return std::nullopt;
    }
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(element);
    GstState state = GST_STATE_NULL;
    GST_OBJECT_LOCK(element);
    state = GST_STATE(element);
    GST_OBJECT_UNLOCK(element);
    if (state != GST_STATE_PLAYING || now < base) {
        return std::nullopt;
    }
    return static_cast<int64_t>(now - base);
}

void NoteFlow(OrvSoundPlacer* placer, GstFlowReturn flow) {
    if (flow == GST_FLOW_OK) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(placer->shared->lock);
        placer->shared->downstream = flow;
        placer->shared->wake.notify_all();
    }
    if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(placer, flow);
    }
}

GstFlowReturn CurrentFlow(OrvSoundPlacer* placer) {
    std::lock_guard<std::mutex> guard(placer->shared->lock);
    return placer->shared->downstream;
}

void SendSegmentOnce(OrvSoundPlacer* placer) {
    Output& output = *placer->output;
    if (output.segmentSent) {
        return;
    }
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(placer->src, gst_event_new_segment(&segment));
    output.segmentSent = true;
}

// Stamps buffer as the output's samples first .. first + samples.
void Stamp(GstBuffer* buffer, const Output& output, int64_t first, int64_t samples) {
    const auto start = static_cast<GstClockTime>(output.placement->TimeOf(first));
    const auto end = static_cast<GstClockTime>(output.placement->TimeOf(first + samples));
    GST_BUFFER_PTS(buffer) = start;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = end - start;
    GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(first);
    GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(first + samples);
    GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);
    GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_GAP);
}

GstFlowReturn PushSilence(OrvSoundPlacer* placer, int64_t first, int64_t samples) {
    const Output& output = *placer->output;
    const int bpf = GST_AUDIO_INFO_BPF(&output.info);
    const int64_t piece = int64_t{GST_AUDIO_INFO_RATE(&output.info)} * kMaxSilenceSeconds;
    GstFlowReturn flow = GST_FLOW_OK;
    for (int64_t done = 0; done < samples && flow == GST_FLOW_OK; done += piece) {
        const int64_t count = std::min(piece, samples - done);
        GstBuffer* buffer =
            gst_buffer_new_allocate(nullptr, static_cast<gsize>(count * bpf), nullptr);
        GstMapInfo map;
        if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            gst_clear_buffer(&buffer);
            return GST_FLOW_ERROR;
        }
        gst_audio_format_info_fill_silence(output.info.finfo, map.data, map.size);
        gst_buffer_unmap(buffer, &map);
        Stamp(buffer, output, first + done, count);
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_GAP);
        flow = gst_pad_push(placer->src, buffer);
    }
    return flow;
}

// The oldest held block without its first `skipped` samples.
GstFlowReturn PushBlock(OrvSoundPlacer* placer, int64_t first, int64_t skipped) {
    Output& output = *placer->output;
    GstBuffer* buffer = output.held.front();
    output.held.pop_front();
    const int bpf = GST_AUDIO_INFO_BPF(&output.info);
    const int64_t samples = static_cast<int64_t>(gst_buffer_get_size(buffer)) / bpf;
    if (skipped >= samples) {
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }
    if (skipped > 0) {
        GstBuffer* rest =
            gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, static_cast<gsize>(skipped * bpf),
                                   static_cast<gsize>((samples - skipped) * bpf));
        gst_buffer_unref(buffer);
        buffer = rest;
    } else {
        buffer = gst_buffer_make_writable(buffer);
    }
    Stamp(buffer, output, first, samples - skipped);
    return gst_pad_push(placer->src, buffer);
}

// Pushes what the placement released, in order; the placement's count already includes it.
GstFlowReturn PushSteps(OrvSoundPlacer* placer, int64_t first,
                        const std::vector<SoundPlacement::Step>& steps) {
    Output& output = *placer->output;
    if (!steps.empty()) {
        SendSegmentOnce(placer);
    }
    const int bpf = GST_AUDIO_INFO_BPF(&output.info);
    GstFlowReturn flow = GST_FLOW_OK;
    for (const SoundPlacement::Step& step : steps) {
        if (step.kind == SoundPlacement::Step::Kind::Silence) {
            if (flow == GST_FLOW_OK) {
                flow = PushSilence(placer, first, step.count);
            }
            first += step.count;
            continue;
        }
        if (output.held.empty()) {
            g_printerr("EMPTY\n");
            continue;
        }
        const int64_t samples =
            static_cast<int64_t>(gst_buffer_get_size(output.held.front())) / bpf;
        const int64_t kept = std::max<int64_t>(0, samples - step.count);
        if (flow == GST_FLOW_OK) {
            flow = PushBlock(placer, first, step.count);
        } else {
            gst_buffer_unref(output.held.front());
            output.held.pop_front();
        }
        first += kept;
    }
    return flow;
}

void Release(OrvSoundPlacer* placer, int64_t now, bool ending) {
    Output& output = *placer->output;
    if (!output.placement || output.ended) {
        return;
    }
    const int64_t first = output.placement->OutputSamples();
    const std::vector<SoundPlacement::Step> steps = output.placement->Release(now, ending);
    NoteFlow(placer, PushSteps(placer, first, steps));
}

void TakeCaps(OrvSoundPlacer* placer, GstEvent* event, int64_t time) {
    Output& output = *placer->output;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, caps) || GST_AUDIO_INFO_BPF(&info) <= 0) {
        gst_event_unref(event);
        GST_ELEMENT_ERROR(placer, CORE, NEGOTIATION, ("The sound's format is not raw audio."),
                          (nullptr));
        NoteFlow(placer, GST_FLOW_NOT_NEGOTIATED);
        return;
    }
    int64_t start = 0;
    if (output.placement) {
        // A new format mid-stream: what the old one holds goes first, up to now.
        Release(placer, time, true);
        start = output.placement->OutputTime();
    }
    output.info = info;
    output.placement.emplace(GST_AUDIO_INFO_RATE(&info), start);
    NoteFlow(placer,
             gst_pad_push_event(placer->src, event) ? GST_FLOW_OK : GST_FLOW_NOT_NEGOTIATED);
}

void Take(OrvSoundPlacer* placer, Arrival& arrival) {
    Output& output = *placer->output;
    if (arrival.buffer != nullptr) {
        if (!output.placement || output.ended) {
            Free(arrival);
            return;
        }
        const int64_t samples = static_cast<int64_t>(gst_buffer_get_size(arrival.buffer)) /
                                GST_AUDIO_INFO_BPF(&output.info);
        output.placement->Arrived(arrival.time, samples);
        output.held.push_back(arrival.buffer);
        arrival.buffer = nullptr;
        return;
    }
    GstEvent* event = arrival.event;
    arrival.event = nullptr;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS:
            TakeCaps(placer, event, arrival.time);
            break;
        case GST_EVENT_SEGMENT:  // the output has a segment of its own: running time
        case GST_EVENT_GAP:      // gaps are filled by time
            gst_event_unref(event);
            break;
        case GST_EVENT_EOS:
            Release(placer, arrival.time, true);
            output.ended = true;
            SendSegmentOnce(placer);
            gst_pad_push_event(placer->src, event);
            break;
        default:
            gst_pad_push_event(placer->src, event);
            break;
    }
}

// The placer's thread: takes what arrived, puts out what is due, sleeps until more arrives or
// the next look at the clock.
void Loop(gpointer data) {
    StreamingEntry entry;
    OrvSoundPlacer* placer = PlacerOf(data);
    Shared& shared = *placer->shared;
    std::deque<Arrival> arrived;
    {
        std::unique_lock<std::mutex> guard(shared.lock);
        shared.wake.wait_for(guard, kWakeInterval,
                             [&shared] { return shared.flushing || !shared.waiting.empty(); });
        if (shared.flushing || shared.downstream != GST_FLOW_OK) {
            guard.unlock();
            gst_pad_pause_task(placer->src);
            return;
        }
        arrived.swap(shared.waiting);
        shared.waitingBytes = 0;
        shared.wake.notify_all();
    }
    for (Arrival& arrival : arrived) {
        if (CurrentFlow(placer) == GST_FLOW_OK) {
            Take(placer, arrival);
        }
        Free(arrival);
    }
    if (std::optional<int64_t> now = RunningTimeNow(GST_ELEMENT(placer))) {
        if (CurrentFlow(placer) == GST_FLOW_OK) {
            Release(placer, *now, false);
        }
    }
}

int64_t ArrivalTime(OrvSoundPlacer* placer) {
    return RunningTimeNow(GST_ELEMENT(placer)).value_or(0);
}

GstFlowReturn Chain(GstPad* /*pad*/, GstObject* parent, GstBuffer* buffer) {
    StreamingEntry entry;
    OrvSoundPlacer* placer = PlacerOf(parent);
    const int64_t time = ArrivalTime(placer);
    Shared& shared = *placer->shared;
    std::unique_lock<std::mutex> guard(shared.lock);
    shared.wake.wait(guard, [&shared] {
        return shared.flushing || shared.downstream != GST_FLOW_OK ||
               shared.waitingBytes < kMaxWaitingBytes;
    });
    if (shared.flushing || shared.downstream != GST_FLOW_OK) {
        const GstFlowReturn flow = shared.flushing ? GST_FLOW_FLUSHING : shared.downstream;
        guard.unlock();
        gst_buffer_unref(buffer);
        return flow;
    }
    shared.waitingBytes += gst_buffer_get_size(buffer);
    GstBuffer* copy = gst_buffer_copy_deep(buffer);
    gst_buffer_unref(buffer);
    shared.waiting.push_back({copy, nullptr, time});
    shared.wake.notify_all();
    return GST_FLOW_OK;
}

void StartFlushing(OrvSoundPlacer* placer) {
    std::lock_guard<std::mutex> guard(placer->shared->lock);
    placer->shared->flushing = true;
    placer->shared->wake.notify_all();
}

// Clears what the placer holds and lets it take input again; its thread must be stopped.
void Restart(OrvSoundPlacer* placer) {
    placer->output->Clear();
    std::lock_guard<std::mutex> guard(placer->shared->lock);
    placer->shared->Clear();
    placer->shared->flushing = false;
    placer->shared->downstream = GST_FLOW_OK;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    StreamingEntry entry;
    OrvSoundPlacer* placer = PlacerOf(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_START: {
            StartFlushing(placer);
            const gboolean sent = gst_pad_push_event(placer->src, event);
            gst_pad_pause_task(placer->src);
            return sent;
        }
        case GST_EVENT_FLUSH_STOP: {
            GST_PAD_STREAM_LOCK(placer->src);
            Restart(placer);
            const gboolean sent = gst_pad_push_event(placer->src, event);
            gst_pad_start_task(placer->src, Loop, placer, nullptr);
            GST_PAD_STREAM_UNLOCK(placer->src);
            return sent;
        }
        default:
            break;
    }
    if (!GST_EVENT_IS_SERIALIZED(event)) {
        return gst_pad_event_default(pad, parent, event);
    }
    const int64_t time = ArrivalTime(placer);
    std::lock_guard<std::mutex> guard(placer->shared->lock);
    if (placer->shared->flushing) {
        gst_event_unref(event);
        return FALSE;
    }
    placer->shared->waiting.push_back({nullptr, event, time});
    placer->shared->wake.notify_all();
    return TRUE;
}

gboolean ActivateSource(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
    OrvSoundPlacer* placer = PlacerOf(parent);
    if (mode != GST_PAD_MODE_PUSH) {
        return FALSE;
    }
    if (active) {
        Restart(placer);
        MarkHandover();
        return gst_pad_start_task(pad, Loop, placer, nullptr);
    }
    StartFlushing(placer);
    const gboolean stopped = gst_pad_stop_task(pad);
    placer->output->Clear();
    std::lock_guard<std::mutex> guard(placer->shared->lock);
    placer->shared->Clear();
    return stopped;
}

GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw, layout=interleaved"));
GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw, layout=interleaved"));

void Finalize(GObject* object) {
    OrvSoundPlacer* placer = PlacerOf(object);
    placer->output->Clear();
    placer->shared->Clear();
    delete placer->output;
    delete placer->shared;
    G_OBJECT_CLASS(orv_sound_placer_parent_class)->finalize(object);
}

gboolean SetSlaveMethodNone(GstElement* element) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "slave-method");
    if (spec != nullptr && G_IS_PARAM_SPEC_ENUM(spec)) {
        gst_util_set_object_arg(G_OBJECT(element), "slave-method", "none");
        return TRUE;
    }
    return FALSE;
}

}  // namespace
}  // namespace orv::media

static void orv_sound_placer_class_init(OrvSoundPlacerClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = orv::media::Finalize;
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &orv::media::kSinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &orv::media::kSrcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Sound placer", "Filter/Audio",
                                          "Places a microphone's sound by the recording's clock",
                                          "Orvanta developers");
}

static void orv_sound_placer_init(OrvSoundPlacer* self) {
    self->shared = new orv::media::Shared();
    self->output = new orv::media::Output();
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
    self->sink =
        gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
    self->src = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
    gst_pad_set_chain_function(self->sink, orv::media::Chain);
    gst_pad_set_event_function(self->sink, orv::media::SinkEvent);
    gst_pad_set_activatemode_function(self->src, orv::media::ActivateSource);
    GST_PAD_SET_PROXY_CAPS(self->sink);
    GST_PAD_SET_PROXY_CAPS(self->src);
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    gst_element_add_pad(GST_ELEMENT(self), self->src);
}

namespace orv::media {

GstElement* CreateSoundPlacer() {
    return GST_ELEMENT(g_object_new(orv_sound_placer_get_type(), nullptr));
}

void StampBySampleCount(GstElement* device) {
    if (!GST_IS_BIN(device)) {
        SetSlaveMethodNone(device);
        return;
    }
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(device));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        SetSlaveMethodNone(GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

}  // namespace orv::media
