// The drain at the end of a recording waits for as long as data still moves, however long the
// backlog in front of a slow compressor: the file gets everything and its index. A drain that
// cannot move ends within its bound, and the graph is torn down all the same.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/media/avi/repair/avi_emptiness.h"
#include "platform/media/graph/filter.h"
#include "platform/media/graph/filter_impl.h"
#include "platform/media/graph/graph.h"
#include "platform/media/graph/pin.h"
#include "platform/media/media.h"
#include "tests/support/gui_session.h"
#include "tests/support/media_check.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

using namespace orv::media;

constexpr int kFrames = 240;

// 240 frames queued in front of a compressor that takes 40 ms for each: a drain of 9.6 s.
// sourceDone is set once the source has queued all of them and its own end of stream.
Filter SlowBacklog(std::atomic<bool>* sourceDone) {
    GError* error = nullptr;
    const std::string description = "videotestsrc num-buffers=" + std::to_string(kFrames) +
                                    " ! video/x-raw,width=64,height=48,framerate=30/1 ! jpegenc"
                                    " ! queue name=backlog max-size-buffers=0 max-size-bytes=0"
                                    " max-size-time=0 ! identity sleep-time=40000";
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    g_clear_error(&error);
    if (bin == nullptr) {
        return nullptr;
    }
    GstElement* queue = gst_bin_get_by_name(GST_BIN(bin), "backlog");
    GstPad* queueInput = gst_element_get_static_pad(queue, "sink");
    gst_pad_add_probe(
        queueInput, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer done) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
                static_cast<std::atomic<bool>*>(done)->store(true);
            }
            return GST_PAD_PROBE_OK;
        },
        sourceDone, nullptr);
    gst_object_unref(queueInput);
    gst_object_unref(queue);
    return WrapElement(bin);
}

TEST(RecordingDrainTest, AStopWaitsForALongBacklogThatStillMoves) {
    Initialize();
    const std::string path = MakeSubfolder("drain") + "/slow.avi";
    std::shared_ptr<Graph> graph = Graph::Create();
    std::atomic<bool> sourceDone{false};
    Filter source = SlowBacklog(&sourceDone);
    Filter mux = CreateFilter(FilterKind::AviMux);
    Filter writer = CreateFilter(FilterKind::FileWriter);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(graph->AddFilter(source, "Slow") && graph->AddFilter(mux, "AVI Mux") &&
                graph->AddFilter(writer, "File Writer"));
    ASSERT_TRUE(SetOutputFileName(writer, path));
    ASSERT_TRUE(graph->Connect(GetPin(source, 0), RequestPin(mux, "video_%u")));
    ASSERT_TRUE(graph->Connect(GetPinOfDirection(mux, PinDirection::Output, 0), GetPin(writer, 0)));
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(graph->WaitUntilPlaying(std::chrono::seconds(30)));
    // The stop must find the whole backlog queued, not cut a source still producing.
    ASSERT_TRUE(WaitUntil([&] { return sourceDone.load(); }, Millis(30000)));

    const auto stopped = std::chrono::steady_clock::now();
    graph->Stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_GT(seconds, 5.0) << "the backlog was shorter than meant";

    const AviCheck check = CheckAvi(path);
    EXPECT_TRUE(check.decodedCleanly) << check.decodeErrors;
    EXPECT_EQ(check.videoFrames, kFrames);
    EXPECT_NEAR(check.videoSeconds, kFrames / 30.0, 0.001);
}

// Blocks the stream at a pad once `passing` buffers have gone through it, as a compressor or
// a writer that hangs: nothing passes it any more until the pad is flushed. Counts the buffers
// that reach it in `seen`.
struct Stall {
    int passing;
    std::atomic<int> seen{0};
};

void StallAt(GstPad* pad, Stall* stall) {
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            auto* stall = static_cast<Stall*>(data);
            return stall->seen.fetch_add(1) < stall->passing ? GST_PAD_PROBE_PASS
                                                             : GST_PAD_PROBE_OK;
        },
        stall, nullptr);
}

Filter Bin(const std::string& description) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    g_clear_error(&error);
    return bin != nullptr ? WrapElement(bin) : nullptr;
}

// Counts the buffers a live source has pushed on (each push returns once downstream took it).
GstPadProbeReturn CountPushed(GstPad*, GstPadProbeInfo*, gpointer count) {
    static_cast<std::atomic<int>*>(count)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Whether the count stays the same for a second: the source is held in a full queue.
bool Stuck(const std::atomic<int>& count) {
    const int before = count.load();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return count.load() == before;
}

enum class StallPoint { kCompressorOutput, kWriterInput };

struct StallCase {
    const char* what;
    StallPoint point;
    int passing;         // buffers through the stalling pad before it stalls
    bool keepsRecorded;  // the file holds frames afterwards
};

// A live camera and microphone into the multiplexer, the camera's frames through a compressor
// that (like the writer) may stall. While one stream stalls, the multiplexer waits for it, and
// the other fills its queue in front of the multiplexer and then holds its source. The stop
// must still end, tear the graph down, and leave the file as far as it got: an unfinished take
// that a decoder reads, or one that holds nothing.
TEST(RecordingDrainTest, AStopThatCannotDrainEndsWithinItsBound) {
    Initialize();
    const StallCase cases[] = {
        {"a compressor that hangs mid-take", StallPoint::kCompressorOutput, 60, true},
        {"a writer that hangs mid-take", StallPoint::kWriterInput, 300, true},
        {"a compressor that never gives a frame", StallPoint::kCompressorOutput, 0, false},
    };
    const std::string folder = MakeSubfolder("stall");
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/" + std::to_string(&c - cases) + ".avi";
        std::shared_ptr<Graph> graph = Graph::Create();
        Filter camera =
            Bin("videotestsrc is-live=true ! video/x-raw,width=64,height=48,framerate=30/1 ! "
                "jpegenc name=compressor");
        Filter microphone = Bin("audiotestsrc is-live=true samplesperbuffer=480 name=microphone");
        Filter mux = CreateFilter(FilterKind::AviMux);
        Filter writer = CreateFilter(FilterKind::FileWriter);
        ASSERT_TRUE(camera != nullptr && microphone != nullptr);
        ASSERT_TRUE(graph->AddFilter(camera, "Camera") &&
                    graph->AddFilter(microphone, "Microphone") &&
                    graph->AddFilter(mux, "AVI Mux") && graph->AddFilter(writer, "File Writer"));
        ASSERT_TRUE(SetOutputFileName(writer, path));
        ASSERT_TRUE(graph->Connect(GetPin(camera, 0), RequestPin(mux, "video_%u")));
        ASSERT_TRUE(graph->Connect(GetPin(microphone, 0), RequestPin(mux, "audio_%u")));
        ASSERT_TRUE(
            graph->Connect(GetPinOfDirection(mux, PinDirection::Output, 0), GetPin(writer, 0)));

        Stall stall{c.passing};
        GstElement* stalling = c.point == StallPoint::kWriterInput
                                   ? GST_ELEMENT(gst_object_ref(ElementOf(writer)))
                                   : gst_bin_get_by_name(GST_BIN(ElementOf(camera)), "compressor");
        GstPad* stallPad = gst_element_get_static_pad(
            stalling, c.point == StallPoint::kWriterInput ? "sink" : "src");
        StallAt(stallPad, &stall);
        std::atomic<int> pushed{0};
        GstElement* source = gst_bin_get_by_name(GST_BIN(ElementOf(microphone)), "microphone");
        GstPad* sourcePad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(sourcePad, GST_PAD_PROBE_TYPE_BUFFER, CountPushed, &pushed, nullptr);
        ASSERT_TRUE(graph->Run());
        graph->WaitUntilPlaying(std::chrono::seconds(30));
        ASSERT_TRUE(WaitUntil([&] { return stall.seen.load() > c.passing; }, Millis(60000)))
            << "the stream never reached its stall";
        ASSERT_TRUE(WaitUntil([&] { return Stuck(pushed); }, Millis(60000)))
            << "the microphone is never held up";

        const auto stopped = std::chrono::steady_clock::now();
        graph->Stop();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
        EXPECT_LT(seconds, 40.0) << "the stop waited past its bound";
        GstState state = GST_STATE_VOID_PENDING;
        gst_element_get_state(ElementOf(mux), &state, nullptr, 0);
        EXPECT_EQ(state, GST_STATE_NULL) << "not torn down";
        gst_object_unref(sourcePad);
        gst_object_unref(source);
        gst_object_unref(stallPad);
        gst_object_unref(stalling);
        graph.reset();

        EXPECT_EQ(HoldsNothingRecorded(path), !c.keepsRecorded);
        if (c.keepsRecorded) {
            const AviCheck check = CheckAvi(path);
            EXPECT_TRUE(check.probed);
            EXPECT_GT(check.videoFrames, 0) << "the frames that reached the file are lost";
        }
    }
}

}  // namespace
}  // namespace orv::test
