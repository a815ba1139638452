#include "platform/media/avi/avi_repair.h"

#include <gst/gst.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/media/avi/avi_layout.h"
#include "platform/media/graph/thread_handover.h"

namespace orv::media {
namespace {

// Files up to this size hold one RIFF part, which the header mend covers.
constexpr uint64_t kLargestSingleRiff = uint64_t{1} << 30;
// The remux gives up after this long without the output growing.
constexpr int kStallSeconds = 10;

// A little-endian field of the unfinished file's header, as the demultiplexer is to read it.
struct Patch {
    uint64_t offset;
    uint64_t bytes;  // 2 or 4
    uint32_t value;
};

uint32_t ReadField(std::ifstream& file, uint64_t offset, uint64_t bytes) {
    unsigned char data[4] = {};
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(bytes));
    uint32_t value = 0;
    for (uint64_t i = 0; i < bytes; ++i) {
        value |= uint32_t{data[i]} << (8 * i);
    }
    return value;
}

// Samples per frame of the frame-based sound formats whose rates the multiplexer writes only
// at the end; 0 for any other format.
uint32_t SamplesPerFrame(uint32_t formatTag, uint32_t sampleRate) {
    switch (formatTag) {
        case 0x50:  // MPEG layer 1/2: the encoders here write layer 2
            return 1152;
        case 0x55:  // MP3
            return sampleRate >= 32000 ? 1152 : 576;
        default:
            return 0;
    }
}

// A frame-based sound stream left with no rate: described as the multiplexer finishes it, one
// frame per chunk (scale = samples per frame, rate = sample rate, no sample size, block align =
// samples per frame), so that each chunk's time follows from its place.
void MendSoundRates(std::ifstream& file, const AviStreamHeaders& stream,
                    std::vector<Patch>* patches) {
    const uint32_t tag = ReadField(file, stream.strf, 2);
    const uint32_t sampleRate = ReadField(file, stream.strf + 4, 4);
    const uint32_t bytesPerSecond = ReadField(file, stream.strf + 8, 4);
    const uint32_t rate = ReadField(file, stream.strh + 24, 4);
    const uint32_t samplesPerFrame = SamplesPerFrame(tag, sampleRate);
    if ((rate != 0 && bytesPerSecond != 0) || samplesPerFrame == 0 || sampleRate == 0) {
        return;
    }
    constexpr uint32_t kTypicalBytesPerSecond = 16000;  // shown as the bit rate only
    patches->insert(
        patches->end(),
        {{stream.strh + 20, 4, samplesPerFrame},
         {stream.strh + 24, 4, sampleRate},
         {stream.strh + 44, 4, 0},
         {stream.strf + 8, 4, bytesPerSecond != 0 ? bytesPerSecond : kTypicalBytesPerSecond},
         {stream.strf + 12, 2, samplesPerFrame}});
}

// The fields the demultiplexer needs to read the whole unfinished file: the sizes of the RIFF
// and "movi" lists reaching to the end of the file, and the rates of sound streams.
std::vector<Patch> HeaderMends(const std::string& path, const AviLayout& layout) {
    std::vector<Patch> patches{
        {4, 4, static_cast<uint32_t>(layout.fileSize - 8)},
        {layout.moviOffset + 4, 4, static_cast<uint32_t>(layout.fileSize - layout.moviOffset - 8)}};
    std::ifstream file(path, std::ios::binary);
    for (const AviStreamHeaders& stream : layout.streams) {
        if (stream.type == "auds" && stream.strh != 0 && stream.strf != 0) {
            MendSoundRates(file, stream, &patches);
        }
    }
    return patches;
}

// Pull probe on the file source: the demultiplexer reads the header as it should have been, so
// that it walks the whole file and builds its index from the chunks it finds.
GstPadProbeReturn MendHeader(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
    StreamingEntry entry;
    const auto& patches = *static_cast<const std::vector<Patch>*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const uint64_t offset = GST_PAD_PROBE_INFO_OFFSET(info);
    const uint64_t size = gst_buffer_get_size(buffer);
    bool touched = false;
    for (const Patch& patch : patches) {
        touched = touched || (patch.offset + patch.bytes > offset && patch.offset < offset + size);
    }
    if (!touched) {
        return GST_PAD_PROBE_OK;
    }
    buffer = gst_buffer_make_writable(buffer);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        for (const Patch& patch : patches) {
            for (uint64_t i = 0; i < patch.bytes; ++i) {
                const uint64_t at = patch.offset + i;
                if (at >= offset && at < offset + map.size) {
                    map.data[at - offset] = static_cast<guint8>(patch.value >> (8 * i));
                }
            }
        }
        gst_buffer_unmap(buffer, &map);
    }
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

// The remux: filesrc -> avidemux -> (queue per stream) -> avimux -> filesink.
struct Remux {
    GstElement* pipeline = nullptr;
    GstElement* demux = nullptr;
    GstElement* mux = nullptr;
    GstClockTime pictureEnd = GST_CLOCK_TIME_NONE;  // set on the streaming thread at pad-added
    std::vector<Patch> patches;
    gint streamsCopied = 0;
};

// Streaming thread: drops the sound that outlived the picture.
GstPadProbeReturn CutSound(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
    StreamingEntry entry;
    const auto* remux = static_cast<const Remux*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const bool after = GST_CLOCK_TIME_IS_VALID(remux->pictureEnd) &&
                       GST_BUFFER_PTS_IS_VALID(buffer) &&
                       GST_BUFFER_PTS(buffer) >= remux->pictureEnd;
    return after ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

GstClockTime PictureEnd(GstElement* demux) {
    GstPad* video = gst_element_get_static_pad(demux, "video_0");
    gint64 duration = -1;
    if (video != nullptr) {
        if (!gst_pad_query_duration(video, GST_FORMAT_TIME, &duration)) {
            duration = -1;
        }
        gst_object_unref(video);
    }
    return duration > 0 ? static_cast<GstClockTime>(duration) : GST_CLOCK_TIME_NONE;
}

// Streaming thread: each stream of the file gets a queue and a multiplexer input of its kind;
// streams other than the first picture and the first sound are left out.
void OnDemuxPad(GstElement* demux, GstPad* pad, gpointer data) {
    StreamingEntry entry;
    auto* remux = static_cast<Remux*>(data);
    const gchar* name = GST_PAD_NAME(pad);
    const bool video = g_strcmp0(name, "video_0") == 0;
    if (!video && g_strcmp0(name, "audio_0") != 0) {
        return;
    }
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    if (queue == nullptr) {
        return;
    }
    g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64{10} * GST_SECOND, nullptr);
    gst_bin_add(GST_BIN(remux->pipeline), queue);
    GstPad* queueIn = gst_element_get_static_pad(queue, "sink");
    GstPad* queueOut = gst_element_get_static_pad(queue, "src");
    GstPad* muxIn = gst_element_request_pad_simple(remux->mux, video ? "video_%u" : "audio_%u");
    if (!video) {
        remux->pictureEnd = PictureEnd(demux);
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CutSound, remux, nullptr);
    }
    gst_element_sync_state_with_parent(queue);
    if (muxIn == nullptr || gst_pad_link(pad, queueIn) != GST_PAD_LINK_OK ||
        gst_pad_link(queueOut, muxIn) != GST_PAD_LINK_OK) {
        GST_ELEMENT_ERROR(demux, STREAM, MUX, ("The stream %s cannot be copied.", name), (nullptr));
    } else {
        g_atomic_int_inc(&remux->streamsCopied);
    }
    if (muxIn != nullptr) {
        gst_object_unref(muxIn);
    }
    gst_object_unref(queueIn);
    gst_object_unref(queueOut);
}

uint64_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// Runs the pipeline and waits for its end of stream; false on an error, or when progress()
// stays the same for kStallSeconds.
bool RunToEnd(GstElement* pipeline, const std::function<uint64_t()>& progress) {
    MarkHandover();  // what the callbacks read reaches the streaming threads
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return false;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    bool ended = false;
    uint64_t lastSize = 0;
    int stalled = 0;
    while (stalled < kStallSeconds) {
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message != nullptr) {
            ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
            gst_message_unref(message);
            break;
        }
        const uint64_t size = progress();
        stalled = size == lastSize ? stalled + 1 : 0;
        lastSize = size;
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    MarkHandover();  // the streaming threads have stopped: what they wrote may be read
    return ended;
}

GstElement* MakeFileSource(GstElement* pipeline, const std::string& path) {
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    if (source != nullptr) {
        g_object_set(source, "location", path.c_str(), nullptr);
        gst_bin_add(GST_BIN(pipeline), source);
    }
    return source;
}

bool Remultiplex(const std::string& input, const AviLayout& layout, const std::string& output) {
    Remux remux;
    remux.patches = HeaderMends(input, layout);
    remux.pipeline = gst_pipeline_new(nullptr);
    GstElement* source = MakeFileSource(remux.pipeline, input);
    remux.demux = gst_element_factory_make("avidemux", nullptr);
    remux.mux = gst_element_factory_make("avimux", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    bool built =
        source != nullptr && remux.demux != nullptr && remux.mux != nullptr && sink != nullptr;
    if (built) {
        g_object_set(sink, "location", output.c_str(), nullptr);
        gst_bin_add_many(GST_BIN(remux.pipeline), remux.demux, remux.mux, sink, nullptr);
        built = gst_element_link(source, remux.demux) && gst_element_link(remux.mux, sink);
        GstPad* sourcePad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(
            sourcePad,
            static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_PULL),
            MendHeader, &remux.patches, nullptr);
        gst_object_unref(sourcePad);
        g_signal_connect(remux.demux, "pad-added", G_CALLBACK(OnDemuxPad), &remux);
    } else {
        for (GstElement* element : {remux.demux, remux.mux, sink}) {
            if (element != nullptr) {
                gst_object_unref(gst_object_ref_sink(element));
            }
        }
    }
    const bool ended = built && RunToEnd(remux.pipeline, [&output] { return FileSize(output); });
    gst_object_unref(remux.pipeline);
    // Every stream the header declares is in the new file, or it is no repair.
    return ended &&
           g_atomic_int_get(&remux.streamsCopied) == static_cast<gint>(layout.streams.size());
}

// Streaming thread: counts the buffers that reach a sink of the read-back.
GstPadProbeReturn CountBuffer(GstPad* /*pad*/, GstPadProbeInfo* /*info*/, gpointer data) {
    StreamingEntry entry;
    g_atomic_int_inc(static_cast<gint*>(data));
    return GST_PAD_PROBE_OK;
}

struct ReadBack {
    GstElement* pipeline = nullptr;
    gint pictures = 0;
    gint buffers = 0;
};

void OnReadBackPad(GstElement* /*demux*/, GstPad* pad, gpointer data) {
    StreamingEntry entry;
    auto* readBack = static_cast<ReadBack*>(data);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink == nullptr) {
        return;
    }
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(readBack->pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CountBuffer, &readBack->buffers, nullptr);
    if (g_str_has_prefix(GST_PAD_NAME(pad), "video_")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CountBuffer, &readBack->pictures,
                          nullptr);
    }
}

// The remuxed file is finished, and reads to its end with at least one picture.
bool ReadsBackWhole(const std::string& path) {
    if (InspectAvi(path).state != AviState::kComplete) {
        return false;
    }
    ReadBack readBack;
    readBack.pipeline = gst_pipeline_new(nullptr);
    GstElement* source = MakeFileSource(readBack.pipeline, path);
    GstElement* demux = gst_element_factory_make("avidemux", nullptr);
    bool built = source != nullptr && demux != nullptr;
    if (built) {
        gst_bin_add(GST_BIN(readBack.pipeline), demux);
        built = gst_element_link(source, demux);
        g_signal_connect(demux, "pad-added", G_CALLBACK(OnReadBackPad), &readBack);
    } else if (demux != nullptr) {
        gst_object_unref(gst_object_ref_sink(demux));
    }
    const bool ended = built && RunToEnd(readBack.pipeline, [&readBack] {
                           return static_cast<uint64_t>(g_atomic_int_get(&readBack.buffers));
                       });
    gst_object_unref(readBack.pipeline);
    return ended && g_atomic_int_get(&readBack.pictures) > 0;
}

// A file that a running recording holds locked is not to be touched; the lock is held by the
// descriptor until it closes.
int LockUnlessInUse(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

RepairResult RepairUnfinishedAvi(const std::string& path) {
    AviLayout layout = InspectAvi(path);
    if (layout.state != AviState::kUnfinished) {
        return RepairResult::kNotNeeded;
    }
    const int lock = LockUnlessInUse(path);
    if (lock < 0) {
        return RepairResult::kNotNeeded;
    }
    const std::string repaired = path + ".repairing";
    // Past 1 GiB the multiplexer goes on in further RIFF parts (OpenDML), which the mended
    // header does not describe: a remux could then keep the first part only, so such a file is
    // left as it is rather than replaced by less than it holds.
    const bool fits = layout.moviOffset > 0 && layout.fileSize <= kLargestSingleRiff;
    const bool made = fits && Remultiplex(path, layout, repaired) && ReadsBackWhole(repaired);
    const bool replaced = made && std::rename(repaired.c_str(), path.c_str()) == 0;
    if (!replaced) {
        std::remove(repaired.c_str());
    }
    close(lock);
    return replaced ? RepairResult::kRepaired : RepairResult::kFailed;
}

}  // namespace orv::media
