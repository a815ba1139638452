// The drain at the end of a recording waits for as long as data still moves, however long the
// backlog in front of a slow compressor: the file gets everything and its index.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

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

}  // namespace
}  // namespace orv::test
