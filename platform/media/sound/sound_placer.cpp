/*
 * A GStreamer element that puts raw sound on the pipeline's running time. Chain notes when each
 * buffer arrived, tells the placement its size and keeps the buffer; Release asks the placement
 * for steps, and PushSteps turns them into stamped buffers of silence or sound. A ticker thread
 * calls Release too, so output goes on while no buffer comes. Both threads work on the output
 * state under the source pad's stream lock, and the held buffers must match the placement's held
 * blocks one for one. Activating the source pad starts the ticker; deactivating it joins the
 * thread.
 */
#include "platform/media/sound/sound_placer.h"

#include <gst/audio/audio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/media/graph/thread_handover.h"
#include "platform/media/sound/sound_placement.h"

namespace orv::media {
namespace {

// How often the placer's own thread looks at the clock.
constexpr auto kWakeInterval = std::chrono::milliseconds(20);
// Silence goes out in pieces of at most a second.
constexpr int64_t kMaxSilenceSeconds = 1;
// The first sound goes out at once, a moment of silence before any block can belong there:
// the multiplexer starts writing (and the graph plays) only once every stream has data, and
// a take stopped within the look-ahead must still be a file.
constexpr int64_t kLeadIn = 1'000'000;  // ns

// What the placer holds and puts out; guarded by the output pad's stream lock.
struct Output {
    std::optional<SoundPlacement> placement;  // from the first caps on
    // Set together with the placement and meaningful only while there is one.
    GstAudioInfo info;
    std::deque<GstBuffer*> held;  // the placement's held blocks, owned, oldest first
    // Also tells LeadIn whether output has begun.
    bool segmentSent = false;
    bool ended = false;                // end of stream went out
    // The first failure stays until Clear, and nothing more is put out after it.
    GstFlowReturn flow = GST_FLOW_OK;  // how the last push went; told to upstream

    // The placement goes together with the buffers, because each of its held blocks stands for one
    // of them. The caller holds the stream lock, except in Finalize, where no other thread is
    // left.
    void Clear() {
        for (GstBuffer* buffer : held) {
            gst_buffer_unref(buffer);
        }
        held.clear();
        placement.reset();
        segmentSent = false;
        ended = false;
        flow = GST_FLOW_OK;
    }
};

// The placer's own thread, from the output pad's activation to its deactivation.
struct Ticker {
    // Never held together with the stream lock, so neither thread can wait for the other with
    // both.
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;  // under lock
    std::thread thread;
};

}  // namespace
}  // namespace orv::media

struct OrvSoundPlacer {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent.
    GstElement parent;
    GstPad* sink;
    GstPad* src;
    // GObject allocates the instance without running C++ constructors, so the C++ state lives
    // behind pointers that the init function makes and Finalize deletes.
    orv::media::Output* output;  // owned
    orv::media::Ticker* ticker;  // owned
};

struct OrvSoundPlacerClass {
    GstElementClass parent;
};

// Defines the type function CreateSoundPlacer uses and the parent class pointer Finalize uses, and
// expects the class_init and init functions below.
G_DEFINE_TYPE(OrvSoundPlacer, orv_sound_placer, GST_TYPE_ELEMENT)

namespace orv::media {
namespace {

OrvSoundPlacer* PlacerOf(gpointer object) {
    return reinterpret_cast<OrvSoundPlacer*>(object);
}

// The element's running time now by the pipeline's clock; nothing while it does not play.
std::optional<int64_t> RunningTimeNow(GstElement* element) {
    GstState state = GST_STATE_NULL;
    GST_OBJECT_LOCK(element);
    state = GST_STATE(element);
    GST_OBJECT_UNLOCK(element);
    GstClock* clock = gst_element_get_clock(element);
    if (clock == nullptr) {
        return std::nullopt;
    }
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(element);
    // Outside the playing state the difference is no running time, and a clock behind the base
    // time would wrap round in unsigned arithmetic. A clock at 105 s with a base of 100 s gives 5
    // s.
    if (state != GST_STATE_PLAYING || now < base) {
        return std::nullopt;
    }
    return static_cast<int64_t>(now - base);
}

void NoteFlow(OrvSoundPlacer* placer, GstFlowReturn flow) {
    Output& output = *placer->output;
    // Keeps the first failure: a later result, good or bad, does not replace it.
    if (flow == GST_FLOW_OK || output.flow != GST_FLOW_OK) {
        return;
    }
    output.flow = flow;
    // Flushing and end of stream are ordinary ways to stop, so they post no error. The others must
    // be posted here because the ticker thread has no upstream caller to return them to.
    if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(placer, flow);
    }
}

void SendSegmentOnce(OrvSoundPlacer* placer) {
    Output& output = *placer->output;
    if (output.segmentSent) {
        return;
    }
    GstSegment segment;
    // A fresh time segment starts at 0 with rate 1, so the buffers' timestamps are running times
    // as they stand. It has to go out after the caps and before the first buffer; the steps come
    // from a placement, which TakeCaps makes just before it passes the caps on.
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(placer->src, gst_event_new_segment(&segment));
    output.segmentSent = true;
}

// Stamps buffer as the output's samples first .. first + samples.
void Stamp(GstBuffer* buffer, const Output& output, int64_t first, int64_t samples) {
    // Both ends come from the total sample count, not from adding up durations, so rounding never
    // builds up and each buffer starts exactly where the last one ended. At 44100 Hz from time 0,
    // samples 441 to 882 run from 10 ms to 20 ms.
    const auto start = static_cast<GstClockTime>(output.placement->TimeOf(first));
    const auto end = static_cast<GstClockTime>(output.placement->TimeOf(first + samples));
    GST_BUFFER_PTS(buffer) = start;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = end - start;
    GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(first);
    GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(first + samples);
    // The device may have marked a gap, but the output has none: silence has filled it.
    GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);
}

GstFlowReturn PushSilence(OrvSoundPlacer* placer, int64_t first, int64_t samples) {
    const Output& output = *placer->output;
    const int bpf = GST_AUDIO_INFO_BPF(&output.info);
    // One second of samples. At 48000 Hz, 120000 samples of silence go out as 48000, 48000 and
    // 24000, which bounds the memory a long gap takes.
    const int64_t piece = int64_t{GST_AUDIO_INFO_RATE(&output.info)} * kMaxSilenceSeconds;
    GstFlowReturn flow = GST_FLOW_OK;
    for (int64_t done = 0; done < samples && flow == GST_FLOW_OK; done += piece) {
        const int64_t count = std::min(piece, samples - done);
        GstBuffer* buffer =
            gst_buffer_new_allocate(nullptr, static_cast<gsize>(count * bpf), nullptr);
        GstMapInfo map;
        if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            // Also handles a null buffer, so one branch covers a failed allocation and a failed
            // mapping.
            gst_clear_buffer(&buffer);
            return GST_FLOW_ERROR;
        }
        // Silence is not zero bytes in every format: unsigned samples rest at mid-range.
        gst_audio_format_info_fill_silence(output.info.finfo, map.data, map.size);
        gst_buffer_unmap(buffer, &map);
        Stamp(buffer, output, first + done, count);
        // The push takes the buffer over even when it fails, so it must not be released
        // afterwards.
        flow = gst_pad_push(placer->src, buffer);
    }
    return flow;
}

// The oldest held block without its first `skipped` samples (owned, taken off the held ones).
GstFlowReturn PushBlock(OrvSoundPlacer* placer, GstBuffer* buffer, int64_t first, int64_t skipped) {
    const Output& output = *placer->output;
    const int bpf = GST_AUDIO_INFO_BPF(&output.info);
    const int64_t samples = static_cast<int64_t>(gst_buffer_get_size(buffer)) / bpf;
    // A block that is left out entirely is no failure; the output simply does not move.
    if (skipped >= samples) {
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }
    if (skipped > 0) {
        // Offsets are in bytes, so counts are multiplied by the size of one sample across all
        // channels. That keeps the cut between whole samples.
        GstBuffer* rest =
            gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, static_cast<gsize>(skipped * bpf),
                                   static_cast<gsize>((samples - skipped) * bpf));
        gst_buffer_unref(buffer);
        buffer = rest;
    } else {
        // Stamping changes the buffer, which others may share; this copies it if so. The region
        // copied above is already a new buffer.
        buffer = gst_buffer_make_writable(buffer);
    }
    Stamp(buffer, output, first, samples - skipped);
    return gst_pad_push(placer->src, buffer);
}

// Pushes the steps the placement gave, from the output's sample `first` on.
void PushSteps(OrvSoundPlacer* placer, int64_t first,
               const std::vector<SoundPlacement::Step>& steps) {
    Output& output = *placer->output;
    if (!steps.empty()) {
        SendSegmentOnce(placer);
    }
    const int bpf = GST_AUDIO_INFO_BPF(&output.info);
    for (const SoundPlacement::Step& step : steps) {
        if (step.kind == SoundPlacement::Step::Kind::Silence) {
            // After a failure the remaining steps are still walked without pushing, so that each
            // block the placement has let go is also taken off held.
            if (output.flow == GST_FLOW_OK) {
                NoteFlow(placer, PushSilence(placer, first, step.count));
            }
            first += step.count;
            continue;
        }
        // A block step always means the placement's oldest block, which is the front buffer here.
        GstBuffer* buffer = output.held.front();
        output.held.pop_front();
        // Read before PushBlock, which gives the buffer away.
        const int64_t samples = static_cast<int64_t>(gst_buffer_get_size(buffer)) / bpf;
        const int64_t kept = std::max<int64_t>(0, samples - step.count);
        if (output.flow == GST_FLOW_OK) {
            NoteFlow(placer, PushBlock(placer, buffer, first, step.count));
        } else {
            gst_buffer_unref(buffer);
        }
        first += kept;
    }
}

// Puts out what the placement releases at `now`. Under the output pad's stream lock.
void Release(OrvSoundPlacer* placer, int64_t now, bool ending) {
    Output& output = *placer->output;
    if (!output.placement || output.ended || output.flow != GST_FLOW_OK) {
        return;
    }
    // Read before the placement's Release, which moves its sample count past the steps it returns.
    // The argument is the position where those steps begin.
    const int64_t first = output.placement->OutputSamples();
    PushSteps(placer, first, output.placement->Release(now, ending));
}

void LeadIn(OrvSoundPlacer* placer) {
    Output& output = *placer->output;
    // Chain calls this for every buffer, but it acts only until the first output.
    if (output.segmentSent || output.flow != GST_FLOW_OK) {
        return;
    }
    // Nothing has gone out yet, so the steps start at sample 0. At 48000 Hz the lead-in is 48
    // samples.
    PushSteps(placer, 0, output.placement->SilenceUpTo(output.placement->TimeOf(0) + kLeadIn));
}

bool TakeCaps(OrvSoundPlacer* placer, GstEvent* event, int64_t now) {
    Output& output = *placer->output;
    GstCaps* caps = nullptr;
    // The caps still belong to the event, so they are not released here.
    gst_event_parse_caps(event, &caps);
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, caps) || GST_AUDIO_INFO_BPF(&info) <= 0) {
        gst_event_unref(event);
        return false;
    }
    int64_t start = 0;
    if (output.placement) {
        // A new format mid-stream: what the old one holds goes first, up to now.
        Release(placer, now, true);
        // The new placement counts samples from 0 again but starts where the old output ended: if
        // that was 4 s, its first sample is stamped 4 s.
        start = output.placement->OutputTime();
    }
    // Replaced only after the old blocks went out, because their sizes and silence are worked out
    // from the old format.
    output.info = info;
    output.placement.emplace(GST_AUDIO_INFO_RATE(&info), start);
    return gst_pad_push_event(placer->src, event);
}

int64_t TimeNow(OrvSoundPlacer* placer) {
    // Before the pipeline plays there is no running time, so blocks from then count as arriving at
    // 0.
    return RunningTimeNow(GST_ELEMENT(placer)).value_or(0);
}

// The microphone's streaming thread.
GstFlowReturn Chain(GstPad* /*pad*/, GstObject* parent, GstBuffer* buffer) {
    StreamingEntry entry;
    OrvSoundPlacer* placer = PlacerOf(parent);
    // Read before waiting for the lock: time spent while the ticker pushes must not count as
    // lateness of the block.
    const int64_t arrival = TimeNow(placer);
    GST_PAD_STREAM_LOCK(placer->src);
    Output& output = *placer->output;
    if (!output.placement || output.ended || output.flow != GST_FLOW_OK) {
        const GstFlowReturn flow = output.placement ? output.flow : GST_FLOW_NOT_NEGOTIATED;
        GST_PAD_STREAM_UNLOCK(placer->src);
        gst_buffer_unref(buffer);
        return output.ended ? GST_FLOW_EOS : flow;
    }
    const int64_t samples =
        static_cast<int64_t>(gst_buffer_get_size(buffer)) / GST_AUDIO_INFO_BPF(&output.info);
    // The placement and held get the block together, before any release can ask for it.
    output.placement->Arrived(arrival, samples);
    output.held.push_back(buffer);
    // Comes before Release, which may send the segment and so make the lead-in do nothing.
    LeadIn(placer);
    // The block just added is not due yet; this lets out those that arrived at least kLookAhead
    // earlier.
    Release(placer, arrival, false);
    const GstFlowReturn flow = output.flow;
    GST_PAD_STREAM_UNLOCK(placer->src);
    return flow;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    StreamingEntry entry;
    OrvSoundPlacer* placer = PlacerOf(parent);
    // Events that are not serialized may overtake data, so they pass without the stream lock,
    // which a blocked push may be holding.
    if (!GST_EVENT_IS_SERIALIZED(event) || GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            GST_PAD_STREAM_LOCK(placer->src);
            placer->output->Clear();
            GST_PAD_STREAM_UNLOCK(placer->src);
        }
        return gst_pad_event_default(pad, parent, event);
    }
    const int64_t now = TimeNow(placer);
    GST_PAD_STREAM_LOCK(placer->src);
    gboolean handled = TRUE;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS:
            handled = TakeCaps(placer, event, now);
            break;
        case GST_EVENT_SEGMENT:  // the output has a segment of its own: running time
        case GST_EVENT_GAP:      // gaps are filled by time
            gst_event_unref(event);
            break;
        case GST_EVENT_EOS:
            // Has to come before ended is set, since Release does nothing afterwards. That flag
            // then keeps the ticker from sending data behind the end of stream.
            Release(placer, now, true);
            placer->output->ended = true;
            // A stream that ended without any sound still needs a segment before its end.
            SendSegmentOnce(placer);
            handled = gst_pad_push_event(placer->src, event);
            break;
        default:
            // Passed on at once, ahead of blocks that are still held.
            handled = gst_pad_push_event(placer->src, event);
            break;
    }
    GST_PAD_STREAM_UNLOCK(placer->src);
    return handled;
}

// The placer's own thread: what became due while no block came.
void Tick(OrvSoundPlacer* placer) {
    Ticker& ticker = *placer->ticker;
    std::unique_lock<std::mutex> guard(ticker.lock);
    // The wait gives false after 20 ms without a stop, which makes one tick, and true once
    // stopping is set, which ends the thread. A stop set before the wait begins is seen at once.
    while (!ticker.wake.wait_for(guard, kWakeInterval, [&ticker] { return ticker.stopping; })) {
        // Let go during the tick, because a push may block for long and ActivateSource needs this
        // lock to ask for the stop.
        guard.unlock();
        {
            // The inner scope ends before the next wait, so every tick marks its own entry and
            // exit.
            StreamingEntry entry;
            if (std::optional<int64_t> now = RunningTimeNow(GST_ELEMENT(placer))) {
                GST_PAD_STREAM_LOCK(placer->src);
                Release(placer, *now, false);
                GST_PAD_STREAM_UNLOCK(placer->src);
            }
        }
        guard.lock();
    }
}

gboolean ActivateSource(GstPad* /*pad*/, GstObject* parent, GstPadMode mode, gboolean active) {
    OrvSoundPlacer* placer = PlacerOf(parent);
    // The placer pushes by time from its own thread, so pull mode is refused.
    if (mode != GST_PAD_MODE_PUSH) {
        return FALSE;
    }
    Ticker& ticker = *placer->ticker;
    if (active) {
        GST_PAD_STREAM_LOCK(placer->src);
        placer->output->Clear();
        GST_PAD_STREAM_UNLOCK(placer->src);
        std::lock_guard<std::mutex> guard(ticker.lock);
        // An earlier deactivation left this true, and the new thread would end at once.
        ticker.stopping = false;
        // Marked before the thread starts, so that its first entry sees the state built here.
        MarkHandover();
        ticker.thread = std::thread(Tick, placer);
        return TRUE;
    }
    {
        // Changing the flag under the lock keeps the wake-up from falling between the ticker's
        // check and its wait. The scope ends before the join, because the ticker must take this
        // lock again to finish.
        std::lock_guard<std::mutex> guard(ticker.lock);
        ticker.stopping = true;
        ticker.wake.notify_all();
    }
    if (ticker.thread.joinable()) {
        ticker.thread.join();
    }
    GST_PAD_STREAM_LOCK(placer->src);
    // Cleared after the join, when the ticker can no longer be using the buffers.
    placer->output->Clear();
    GST_PAD_STREAM_UNLOCK(placer->src);
    return TRUE;
}

// Interleaved layout is required because blocks are measured and cut as one run of bytes.
GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw, layout=interleaved"));
GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw, layout=interleaved"));

void Finalize(GObject* object) {
    OrvSoundPlacer* placer = PlacerOf(object);
    placer->output->Clear();
    delete placer->output;
    // The thread must have been joined by deactivation: destroying a std::thread that is still
    // joinable ends the program.
    delete placer->ticker;
    // Goes last, since the parent's finalize completes the teardown of the object.
    G_OBJECT_CLASS(orv_sound_placer_parent_class)->finalize(object);
}

gboolean SetSlaveMethodNone(GstElement* element) {
    // Elements differ in their properties, so the setting is looked up first and those without it
    // are left as they are.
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
    self->output = new orv::media::Output();
    self->ticker = new orv::media::Ticker();
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
    self->sink =
        gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
    self->src = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
    gst_pad_set_chain_function(self->sink, orv::media::Chain);
    gst_pad_set_event_function(self->sink, orv::media::SinkEvent);
    // Set on the source pad, so the ticker lives exactly while that pad is active.
    gst_pad_set_activatemode_function(self->src, orv::media::ActivateSource);
    // Caps queries go through to the other side, so each neighbour negotiates as if linked
    // directly to the next.
    GST_PAD_SET_PROXY_CAPS(self->sink);
    GST_PAD_SET_PROXY_CAPS(self->src);
    // The element takes ownership of the pads here; sink and src remain plain pointers that are
    // valid as long as it keeps them.
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    gst_element_add_pad(GST_ELEMENT(self), self->src);
}

namespace orv::media {

GstElement* CreateSoundPlacer() {
    // The reference is floating: the bin the element is added to takes it over.
    return GST_ELEMENT(g_object_new(orv_sound_placer_get_type(), nullptr));
}

void StampBySampleCount(GstElement* device) {
    // A single element is set directly; a bin may hide the real source several levels down, so its
    // elements are visited recursively.
    if (!GST_IS_BIN(device)) {
        SetSlaveMethodNone(device);
        return;
    }
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(device));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        SetSlaveMethodNone(GST_ELEMENT(g_value_get_object(&item)));
        // Drops the value's reference to this element before the next one is stored.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

}  // namespace orv::media
