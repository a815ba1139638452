// Intelligent connect: join two pads directly, or through the converters that make their
// formats meet.
#include <gst/gst.h>

#include <string>
#include <vector>

#include "platform/media/graph/graph_impl.h"
#include "platform/media/graph/pin_impl.h"
#include "platform/media/sound/sound_placer.h"

namespace orv::media {
namespace {

// Elements inserted while connecting; removed again unless the connection is kept.
class Insertions {
  public:
    explicit Insertions(GstBin* bin) : bin_(bin) {}
    Insertions(const Insertions&) = delete;
    Insertions& operator=(const Insertions&) = delete;
    ~Insertions() {
        if (kept_) {
            return;
        }
        for (GstElement* element : elements_) {
            gst_element_set_state(element, GST_STATE_NULL);
            gst_bin_remove(bin_, element);
        }
    }

    // A new element of the factory in the bin; null when the platform lacks it.
    GstElement* Add(const char* factoryName) {
        return Adopt(gst_element_factory_make(factoryName, nullptr));
    }

    // A newly made element (floating) in the bin; null for null.
    GstElement* Adopt(GstElement* element) {
        if (element == nullptr || !gst_bin_add(bin_, element)) {
            return nullptr;
        }
        elements_.push_back(element);
        return element;
    }

    void Keep() { kept_ = true; }

  private:
    GstBin* bin_;
    std::vector<GstElement*> elements_;
    bool kept_ = false;
};

bool StructureNamed(const GstCaps* caps, const char* name) {
    return gst_caps_get_size(caps) > 0 &&
           gst_structure_has_name(gst_caps_get_structure(caps, 0), name);
}

// The best-ranked decoder that takes the caps, by factory name; empty when none does.
std::string DecoderFor(const GstCaps* caps) {
    GList* decoders =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    GList* fitting = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
    fitting = g_list_sort(fitting, gst_plugin_feature_rank_compare_func);
    std::string name = fitting != nullptr ? GST_OBJECT_NAME(fitting->data) : "";
    gst_plugin_feature_list_free(fitting);
    gst_plugin_feature_list_free(decoders);
    return name;
}

// The chain a media graph inserts between what is offered and what is accepted.
std::vector<std::string> ConvertersFor(const GstCaps* offered) {
    if (StructureNamed(offered, "video/x-raw")) {
        return {"videoconvert"};
    }
    if (StructureNamed(offered, "audio/x-raw")) {
        return {"audioconvert", "audioresample"};
    }
    const std::string decoder = DecoderFor(offered);
    if (decoder.empty()) {
        return {};
    }
    const bool audio =
        gst_caps_get_size(offered) > 0 &&
        g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(offered, 0)), "audio/");
    if (audio) {
        return {decoder, "audioconvert", "audioresample"};
    }
    return {decoder, "videoconvert"};
}

// Links *from to the element's input and moves *from on to the element's output.
bool LinkInto(GstPad** from, GstElement* element) {
    GstPad* sink = gst_element_get_static_pad(element, "sink");
    const bool linked = sink != nullptr && gst_pad_link(*from, sink) == GST_PAD_LINK_OK;
    if (sink != nullptr) {
        gst_object_unref(sink);
    }
    GstPad* src = linked ? gst_element_get_static_pad(element, "src") : nullptr;
    if (src == nullptr) {
        return false;
    }
    gst_object_unref(*from);
    *from = src;
    return true;
}

// A colour converter runs on every frame of the streaming thread. Its defaults filter the
// chroma when it resamples it and dither, which for the 8-bit formats of a camera costs about
// a third more time and changes nothing worth seeing in a preview.
void MakeConverterLean(GstElement* converter) {
    gst_util_set_object_arg(G_OBJECT(converter), "chroma-mode", "none");
    gst_util_set_object_arg(G_OBJECT(converter), "dither", "none");
}

bool LinkThrough(Insertions* insertions, GstPad** from, const std::vector<std::string>& chain) {
    for (const std::string& factory : chain) {
        GstElement* element = insertions->Add(factory.c_str());
        if (element == nullptr) {
            return false;
        }
        if (factory == "videoconvert") {
            MakeConverterLean(element);
        }
        if (!LinkInto(from, element)) {
            return false;
        }
    }
    return true;
}

bool CanMeet(GstPad* from, const GstCaps* offered, GstPad* input) {
    GstCaps* accepted = gst_pad_query_caps(input, nullptr);
    GstCaps* delivered = offered != nullptr ? gst_caps_ref(const_cast<GstCaps*>(offered))
                                            : gst_pad_query_caps(from, nullptr);
    const bool meet = gst_caps_can_intersect(delivered, accepted);
    gst_caps_unref(delivered);
    gst_caps_unref(accepted);
    return meet;
}

// Whether the pad's element passes the test.
bool ElementOfPadIs(GstPad* pad, bool (*test)(GstElement*)) {
    GstElement* element = gst_pad_get_parent_element(pad);
    if (element == nullptr) {
        return false;
    }
    const bool passes = test(element);
    gst_object_unref(element);
    return passes;
}

bool IsVideoEncoder(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr &&
           gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_VIDEO_ENCODER);
}

bool IsAudioEncoder(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr &&
           gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_AUDIO_ENCODER);
}

// The multiplexer writes about half a second of sound before the first frame, and an encoder
// may hold frames back as well, so a stream can wait in front of it for longer than a queue's
// default limits (1 s, 10 MB, 200 buffers) allow; a full queue would block the stream's live
// source and lose its data. The queue is limited by time only, generously.
constexpr guint64 kMultiplexerQueueTime = 5 * GST_SECOND;

void MakeQueueTimeLimited(GstElement* queue) {
    g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 kMultiplexerQueueTime, nullptr);
}

}  // namespace

bool ConnectPads(GstBin* bin, GstPad* output, GstPad* input) {
    Insertions insertions(bin);
    GstPad* from = GST_PAD(gst_object_ref(output));
    GstCaps* chosen = ChosenFormat(output);
    GstCaps* offered = DeliveredCaps(output);
    bool linked = true;
    if (chosen != nullptr) {
        // The chosen format is held by a caps filter right after the pin.
        GstElement* format = insertions.Add("capsfilter");
        if (format != nullptr) {
            g_object_set(format, "caps", chosen, nullptr);
        }
        linked = format != nullptr && LinkInto(&from, format);
    }
    // The multiplexer fills no gap in a stream: frames a camera drops would make the video
    // shorter than the sound. A rate keeper in front of a video encoder repeats the last frame
    // for every missing one (and drops any surplus), so the video keeps the stream's rate.
    if (linked && ElementOfPadIs(input, IsVideoEncoder)) {
        GstElement* rate = insertions.Add("videorate");
        linked = rate != nullptr && LinkInto(&from, rate);
    }
    // Nor does it place sound by time: a microphone whose clock runs fast or slow, stalls or
    // delivers in batches would part from the picture. The sound placer in front of an audio
    // encoder makes the sound one stream on the recording's clock.
    if (linked && offered != nullptr && StructureNamed(offered, "audio/x-raw") &&
        ElementOfPadIs(input, IsAudioEncoder)) {
        GstElement* placer = insertions.Adopt(CreateSoundPlacer());
        linked = placer != nullptr && LinkInto(&from, placer);
    }
    if (linked && !CanMeet(from, offered, input)) {
        const std::vector<std::string> chain = ConvertersFor(offered);
        linked = !chain.empty() && LinkThrough(&insertions, &from, chain) &&
                 CanMeet(from, nullptr, input);
    }
    // A multiplexer holds each stream back until the others caught up; a queue in front of it
    // keeps that wait off the stream's own source, so that no live source stalls.
    if (linked && ElementOfPadIs(input, IsMultiplexer)) {
        GstElement* queue = insertions.Add("queue");
        if (queue != nullptr) {
            MakeQueueTimeLimited(queue);
        }
        linked = queue != nullptr && LinkInto(&from, queue);
    }
    linked = linked && gst_pad_link(from, input) == GST_PAD_LINK_OK;
    gst_object_unref(from);
    gst_caps_unref(offered);
    if (linked) {
        insertions.Keep();
    }
    return linked;
}

}  // namespace orv::media
