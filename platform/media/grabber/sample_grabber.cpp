/*
 * Taps a caps filter's output with a pad probe and hands each passing buffer first to the
 * program's callback, then to a one-sample store. Caps events update the stream's layout under the
 * lock, and Keep copies that layout beside the buffer, so a kept sample is read with its own
 * format even after the stream changes. Readers take a reference under the lock and do the slow
 * mapping or copying outside it, which keeps the streaming thread from waiting on them.
 * SetMediaType or PassDecodedVideo comes before connecting.
 */
#include "platform/media/grabber/sample_grabber.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/media/formats/media_type_caps.h"
#include "platform/media/grabber/frame_copy.h"
#include "platform/media/grabber/held_frame_mapping.h"
#include "platform/media/graph/filter_impl.h"
#include "platform/media/graph/thread_handover.h"

namespace orv::media {

// Shared by the grabber's controls (user-interface thread) and its pad probe (streaming
// thread). The probe holds one reference of its own, so the state outlives every frame. The
// state is built before the graph starts and reaches the probe through the graph's start
// (see thread_handover.h).
struct SampleGrabber::State {
    std::mutex mutex;  // guards everything below except the callback
    bool bufferSamples = false;
    bool oneShot = false;
    // Set by every kept sample, also while one-shot is off, and never cleared: switching one-shot
    // on after that keeps nothing more.
    bool shotTaken = false;
    bool streamIsRaw = false;    // the current caps are raw video of a known layout
    bool streamIsVideo = false;  // ... of one plane
    GstVideoInfo streamInfo;     // of the current caps, when streamIsRaw
    GstBuffer* newest = nullptr;
    // Goes on counting when the sample is dropped, so no number is used twice.
    uint64_t newestNumber = 0;  // samples kept so far, newest included
    bool newestIsRaw = false;
    bool newestIsVideo = false;
    // Filled only for raw video; read it only when newestIsRaw is true.
    GstVideoInfo newestInfo;

    std::mutex callbackMutex;  // held while the callback runs
    FrameCallback callback;

    ~State() { gst_clear_buffer(&newest); }
};

namespace {

using State = SampleGrabber::State;

// Bytes one kept frame takes in the program's layout (rows of width * bytes per pixel,
// rounded up to 4 bytes).
size_t TargetStride(const GstVideoInfo& info) {
    // A width of 5 in RGB24 gives 5 * 3 = 15, rounded up to 16; at four bytes a pixel it gives 20,
    // already a multiple of 4.
    return GST_ROUND_UP_4(static_cast<size_t>(GST_VIDEO_INFO_WIDTH(&info)) *
                          GST_VIDEO_INFO_COMP_PSTRIDE(&info, 0));
}

// Has to agree with what CopyFrame writes, as callers size their memory by it: 5 x 3 pixels of
// RGB24 take 16 * 3 = 48 bytes. Anything but single-plane video counts as the buffer's plain size,
// and info is then not read.
size_t FrameBytes(GstBuffer* buffer, bool isVideo, const GstVideoInfo& info) {
    return isVideo ? TargetStride(info) * static_cast<size_t>(GST_VIDEO_INFO_HEIGHT(&info))
                   : gst_buffer_get_size(buffer);
}

void TakeCaps(State* state, GstEvent* event) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo info;
    // The tests run in this order because info is filled only by the last one; the code below
    // reads it only when isRaw is true.
    const bool isRaw = gst_caps_get_size(caps) > 0 &&
                       gst_structure_has_name(gst_caps_get_structure(caps, 0), "video/x-raw") &&
                       gst_video_info_from_caps(&info, caps);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->streamIsRaw = isRaw;
    state->streamIsVideo = isRaw && GST_VIDEO_INFO_N_PLANES(&info) == 1;
    if (isRaw) {
        state->streamInfo = info;
    }
}

void CallBack(State* state, GstPadProbeInfo* probe) {
    // Held until the callback returns, so SetCallback waits for a running call and the replaced
    // callback is not entered afterwards. Where both locks are needed, callbackMutex is taken
    // before mutex.
    std::lock_guard<std::mutex> callbackLock(state->callbackMutex);
    if (!state->callback) {
        return;
    }
    // This takes over the probe's reference and may return a different buffer when others still
    // hold the old one, such as a kept sample. The result must go back into the probe before any
    // return, or the stream would go on with a pointer it no longer owns.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(probe));
    GST_PAD_PROBE_INFO_DATA(probe) = buffer;
    FrameView frame;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // For audio or video of several planes, width, height and stride stay 0 and the callback
        // gets bare bytes.
        if (state->streamIsVideo) {
            frame.width = GST_VIDEO_INFO_WIDTH(&state->streamInfo);
            frame.height = GST_VIDEO_INFO_HEIGHT(&state->streamInfo);
            frame.stride = GST_VIDEO_INFO_PLANE_STRIDE(&state->streamInfo, 0);
        }
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
        return;
    }
    frame.data = map.data;
    frame.size = map.size;
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        // Buffer times are in nanoseconds: 1,500,000,000 becomes 1.5 seconds.
        frame.sampleTime = static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND;
    }
    state->callback(frame);
    gst_buffer_unmap(buffer, &map);
}

void Keep(State* state, GstBuffer* buffer) {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->bufferSamples || (state->oneShot && state->shotTaken)) {
        return;
    }
    // Takes a reference to the new buffer and releases the previous one; no pixels are copied.
    gst_buffer_replace(&state->newest, buffer);
    ++state->newestNumber;
    state->newestIsRaw = state->streamIsRaw;
    state->newestIsVideo = state->streamIsVideo;
    if (state->streamIsRaw) {
        state->newestInfo = state->streamInfo;
    }
    state->shotTaken = true;
}

GstPadProbeReturn OnPassing(GstPad* /*pad*/, GstPadProbeInfo* probe, gpointer data) {
    StreamingEntry entry;
    auto* state = static_cast<std::shared_ptr<State>*>(data)->get();
    if ((GST_PAD_PROBE_INFO_TYPE(probe) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(probe);
        // Caps travel ahead of the buffers they describe, so the stored layout is current when the
        // next buffer arrives.
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            TakeCaps(state, event);
        }
        return GST_PAD_PROBE_OK;
    }
    CallBack(state, probe);
    // Read from the probe again because CallBack may have replaced the buffer; the kept sample
    // therefore includes what the callback wrote.
    Keep(state, GST_PAD_PROBE_INFO_BUFFER(probe));
    return GST_PAD_PROBE_OK;
}

// Called where the probe goes (the graph's thread, or a streaming thread that drops the last
// reference of the pad): after the probe's last call.
void ReleaseProbeState(gpointer data) {
    MarkHandover();
    // Frees only the probe's reference; the state lives on while the filter or a SampleGrabber
    // holds it.
    delete static_cast<std::shared_ptr<State>*>(data);
}

// Copies the frame into target in the program's layout; target holds FrameBytes.
bool CopyFrame(GstBuffer* buffer, bool isVideo, const GstVideoInfo& info, uint8_t* target) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return false;
    }
    bool copied = true;
    if (isVideo) {
        const size_t rows = static_cast<size_t>(GST_VIDEO_INFO_HEIGHT(&info));
        const size_t sourceStride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
        const size_t targetStride = TargetStride(info);
        const size_t rowBytes = std::min(sourceStride, targetStride);
        const size_t offset = GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
        // The last row needs only its pixels, not its padding: 3 rows with a source stride of 32
        // and 16 bytes copied need 2 * 32 + 16 = 80 bytes. Zero rows are let through first, since
        // rows - 1 would wrap around.
        copied = rows == 0 || offset + (rows - 1) * sourceStride + rowBytes <= map.size;
        if (copied) {
            CopyRowsBottomUp(map.data + offset, sourceStride, target, targetStride, rowBytes, rows);
        }
    } else {
        std::memcpy(target, map.data, map.size);
    }
    gst_buffer_unmap(buffer, &map);
    return copied;
}

}  // namespace

HeldFrame::Mapping::~Mapping() {
    // Without a successful map the frame holds nothing to release. Unmapping also gives back the
    // buffer reference the map took.
    if (mapped) {
        gst_video_frame_unmap(&frame);
    }
}

HeldFrame::HeldFrame(std::unique_ptr<Mapping> mapping) : mapping_(std::move(mapping)) {}
HeldFrame::~HeldFrame() = default;

const uint8_t* HeldFrame::Data() const {
    return static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapping_->frame, 0));
}
size_t HeldFrame::Size() const {
    // Counts from the first plane's start: a mapping of 1000 bytes whose plane begins at byte 40
    // leaves 960.
    return mapping_->frame.map[0].size - static_cast<size_t>(Data() - mapping_->frame.map[0].data);
}
int32_t HeldFrame::Width() const {
    return GST_VIDEO_FRAME_WIDTH(&mapping_->frame);
}
int32_t HeldFrame::Height() const {
    return GST_VIDEO_FRAME_HEIGHT(&mapping_->frame);
}
size_t HeldFrame::Stride() const {
    return static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapping_->frame, 0));
}
uint64_t HeldFrame::Number() const {
    return mapping_->number;
}
bool HeldFrame::IsRgba() const {
    return GST_VIDEO_FRAME_FORMAT(&mapping_->frame) == GST_VIDEO_FORMAT_RGBA;
}
std::shared_ptr<const HeldFrame> HeldFrame::OwnCopy() const {
    // A deep copy takes its memory from the default allocator, not from the buffer's pool.
    GstBuffer* copy = gst_buffer_copy_deep(mapping_->frame.buffer);
    if (copy == nullptr) {
        return nullptr;
    }
    auto mapping = std::make_unique<Mapping>();
    mapping->number = mapping_->number;
    mapping->mapped =
        gst_video_frame_map(&mapping->frame, &mapping_->frame.info, copy, GST_MAP_READ);
    // The map holds its own reference, so this leaves the mapping as the copy's owner, or frees
    // the copy when mapping failed.
    gst_buffer_unref(copy);
    if (!mapping->mapped) {
        return nullptr;
    }
    return std::make_shared<const HeldFrame>(std::move(mapping));
}

const HeldFrame::Mapping& HeldFrame::Mapped() const {
    return *mapping_;
}

SampleGrabber::SampleGrabber(Filter filter, std::shared_ptr<State> state)
    : filter_(std::move(filter)), state_(std::move(state)) {}

SampleGrabber::~SampleGrabber() = default;

bool SampleGrabber::SetMediaType(const MediaType& type) {
    GstCaps* caps = CapsOf(type);
    // CapsOf answers with "any" for a type it does not know; the filter then keeps its present
    // caps.
    const bool known = !gst_caps_is_any(caps);
    if (known) {
        g_object_set(ElementOf(filter_), "caps", caps, nullptr);
    }
    gst_caps_unref(caps);
    return known;
}

void SampleGrabber::PassDecodedVideo() {
    // No format field is given, so every raw layout matches.
    GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
    g_object_set(ElementOf(filter_), "caps", caps, nullptr);
    gst_caps_unref(caps);
}

void SampleGrabber::SetOneShot(bool oneShot) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->oneShot = oneShot;
}

void SampleGrabber::SetBufferSamples(bool bufferSamples) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Switching this off leaves the sample already kept readable until DropKeptSample.
    state_->bufferSamples = bufferSamples;
}

void SampleGrabber::SetCallback(FrameCallback callback) {
    std::lock_guard<std::mutex> lock(state_->callbackMutex);
    state_->callback = std::move(callback);
}

bool SampleGrabber::GetCurrentBuffer(int32_t* size, uint8_t* buffer, uint64_t* number) {
    GstBuffer* newest = nullptr;
    uint64_t newestNumber = 0;
    bool isVideo = false;
    GstVideoInfo info;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->newest != nullptr) {
            // The reference keeps this buffer alive while it is copied, even if the streaming
            // thread replaces the newest one meanwhile.
            newest = gst_buffer_ref(state_->newest);
            newestNumber = state_->newestNumber;
            isVideo = state_->newestIsVideo;
            info = state_->newestInfo;
        }
    }
    if (newest == nullptr) {
        if (buffer == nullptr) {
            *size = 0;
        }
        return false;
    }
    const size_t bytes = FrameBytes(newest, isVideo, info);
    bool done = bytes <= static_cast<size_t>(INT32_MAX);
    if (done && buffer == nullptr) {
        *size = static_cast<int32_t>(bytes);
    } else if (done) {
        // The sign is tested before the cast, as a negative capacity would turn into a huge one.
        done = *size >= 0 && bytes <= static_cast<size_t>(*size) &&
               CopyFrame(newest, isVideo, info, buffer);
        if (done) {
            *size = static_cast<int32_t>(bytes);
        }
    }
    gst_buffer_unref(newest);
    if (done && number != nullptr) {
        *number = newestNumber;
    }
    return done;
}

uint64_t SampleGrabber::NewestNumber() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // After a drop this is 0 although the count stands: if sample 7 was dropped, the next one kept
    // is 8.
    return state_->newest != nullptr ? state_->newestNumber : 0;
}

std::shared_ptr<const HeldFrame> SampleGrabber::HoldNewestFrame() const {
    auto mapping = std::make_unique<HeldFrame::Mapping>();
    GstVideoInfo info;
    GstBuffer* newest = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Asks for raw video of any number of planes, where GetCurrentBuffer lays out rows only
        // for a single plane.
        if (state_->newest == nullptr || !state_->newestIsRaw) {
            return nullptr;
        }
        newest = gst_buffer_ref(state_->newest);
        mapping->number = state_->newestNumber;
        info = state_->newestInfo;
    }
    // The frame map checks that every plane lies within the buffer and holds a reference of
    // its own while mapped.
    mapping->mapped = GST_VIDEO_INFO_WIDTH(&info) > 0 && GST_VIDEO_INFO_HEIGHT(&info) > 0 &&
                      gst_video_frame_map(&mapping->frame, &info, newest, GST_MAP_READ);
    gst_buffer_unref(newest);
    if (!mapping->mapped) {
        return nullptr;
    }
    return std::make_shared<const HeldFrame>(std::move(mapping));
}

void SampleGrabber::DropKeptSample() {
    GstBuffer* kept = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        kept = state_->newest;
        state_->newest = nullptr;
    }
    // Outside the lock: the last reference returns the buffer to its pool.
    gst_clear_buffer(&kept);
}

Filter CreateSampleGrabber() {
    Filter filter = WrapElement(gst_element_factory_make("capsfilter", nullptr));
    if (filter == nullptr) {
        return nullptr;
    }
    auto state = std::make_shared<State>();
    // The output side is watched, so the probe sees the caps and buffers that have passed the
    // filter.
    GstPad* output = gst_element_get_static_pad(ElementOf(filter), "src");
    gst_pad_add_probe(output,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      OnPassing, new std::shared_ptr<State>(state), ReleaseProbeState);
    gst_object_unref(output);
    filter->impl().grabber = std::move(state);
    return filter;
}

std::shared_ptr<SampleGrabber> QuerySampleGrabber(const Filter& filter) {
    if (filter == nullptr || filter->impl().grabber == nullptr) {
        return nullptr;
    }
    // Each call makes a new control over the same state, so settings made through one apply to
    // all.
    return std::make_shared<SampleGrabber>(filter, filter->impl().grabber);
}

}  // namespace orv::media
