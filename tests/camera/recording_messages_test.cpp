// Each failing step of the recording graph gives its own message, exactly as written, and a
// failed build leaves nothing running. A message held while the graph is built is told once,
// with what the caller adds after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/camera/hide_real_devices.h"
#include "tests/camera/recording_helpers.h"
#include "tests/camera/refusing_encoder.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

// Requests from the shared helpers are spoiled in one place and handed to a camera's
// BuildRecordingGraph, and the texts that arrive in a Messages collector are compared with the
// expected ones. The collector has to exist before the build, since it installs itself as the
// message sink and takes the sink away again when destroyed. Sink and hold are set through free
// functions and belong to no camera, so each loop pass sets up its own collector and ends any hold
// it began.
constexpr const char* kNoVideoCompressor =
    "Could not add selected Videocompressor to the graph.\r\n\r\n"
    "The input file format may not be compatible with the selected encoder.\r\n"
    "Some encoders (like Windows Media encoders or DRM-enabled encoders)\r\n"
    "cannot be used without appropriate licensing.";
constexpr const char* kNoAudioCompressor =
    "Could not add selected Audiocompressor to the graph.\r\n\r\n"
    "The input file format may not be compatible with the selected encoder.\r\n"
    "Some encoders (like Windows Media encoders or DRM-enabled encoders)\r\n"
    "cannot be used without appropriate licensing.";
// Compared character by character: the \r\n breaks and the two spaces after "encoder." count.
constexpr const char* kRefused =
    "Could not connect video to selected compressor.\r\n\r\n"
    "The input file format may not be compatible with the\r\n"
    "selected encoder.  Not all encoders are compatible.";

// Gives the position in a freshly enumerated catalogue, the number that videoCompressorIndex
// expects; the first match wins, and -1 means the name is not listed.
int CompressorIndex(const std::string& friendlyName) {
    Orv_Camera catalogue;
    catalogue.EnumerateDevices();
    for (size_t i = 0; i < catalogue.videoCompressors.size(); ++i) {
        if (catalogue.videoCompressors[i].friendlyName == friendlyName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST(RecordingMessages, EachFailingStepSaysWhatFailed) {
    UseTestDevices("webcam");
    media::Initialize();
    RegisterRefusingEncoder();
    const int refusing = CompressorIndex(kRefusingEncoderName);
    // With -1 the refusing case would turn into the "no video compressor" case and expect the
    // wrong message.
    ASSERT_GE(refusing, 0);
    const std::string folder = MakeSubfolder("messages");
    struct Case {
        const char* what;
        // Spoils one thing in an otherwise complete request, so that the build fails at the step
        // under test.
        std::function<void(RecordingRequest*)> change;
        std::string message;
    };
    const Case cases[] = {
        {"no video device", [](RecordingRequest* r) { r->videoDevice = DeviceEntry{}; },
         "Could not load source filter for file"},
        {"no video compressor", [](RecordingRequest* r) { r->videoCompressorIndex = -1; },
         kNoVideoCompressor},
        {"no audio compressor", [](RecordingRequest* r) { r->audioCompressorIndex = -1; },
         kNoAudioCompressor},
        {"a compressor that refuses the frames",
         [&](RecordingRequest* r) { r->videoCompressorIndex = refusing; }, kRefused},
        {"no audio device", [](RecordingRequest* r) { r->audioDevice = DeviceEntry{}; },
         "Could not connect audio source to grabber"},
        {"a folder that does not exist",
         [&](RecordingRequest* r) { r->filePath = folder + "/missing/take.avi"; },
         "Could not run compression graph"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so no earlier change carries over.
        RecordingRequest request = Request(folder + "/take.avi", 320, 240);
        c.change(&request);
        // Declared before the camera and so destroyed after it: the sink outlasts the camera even
        // when an assertion leaves the loop early.
        Messages messages;
        auto camera = std::make_unique<Orv_Camera>();
        EXPECT_FALSE(camera->BuildRecordingGraph(request)) << c.what;
        // Exactly one text: a failing step must end the build without later steps adding theirs.
        // It also guards the access to texts[0].
        ASSERT_EQ(messages.texts.size(), 1u) << c.what;
        EXPECT_EQ(messages.texts[0], c.message) << c.what;
        camera->StopGraph();
        camera.reset();
        // Removing a file that was never created just returns false.
        std::filesystem::remove(folder + "/take.avi");
    }
}

// Without a microphone the build fails after the video chain was made and started nothing; the
// camera's destructor frees the callback that the failed build had made.
TEST(RecordingMessages, AFailedBuildDestroyedWithoutStopLeavesNothingRunning) {
    // With no microphone listed, FirstDevice gives an empty entry, which makes the request fail
    // like the "no audio device" case.
    UseTestDevices("camera:Camera=YUY2:320x240");
    const std::string folder = MakeSubfolder("destroyed");
    Messages messages;
    auto camera = std::make_unique<Orv_Camera>();
    RecordingRequest request = Request(folder + "/take.avi", 320, 240);
    EXPECT_FALSE(camera->BuildRecordingGraph(request));
    EXPECT_NE(camera->recordCallback, nullptr);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Could not connect audio source to grabber");
    // No StopGraph before this: the destructor alone has to clear up the half-built graph.
    camera.reset();
}

// While held, the graph's message waits; released, it is told once, with the caller's own
// paragraph after it. A build that tells nothing tells nothing when released either.
TEST(RecordingMessages, AHeldMessageIsToldOnceWithWhatTheCallerAdds) {
    UseTestDevices("webcam");
    const std::string folder = MakeSubfolder("held");
    const std::string kept = "The file take.avi holds everything recorded until then.";
    struct Case {
        const char* what;
        std::string path;
        std::string addition;
        bool built;
        std::vector<std::string> told;
    };
    // An addition follows the message after a blank line; an empty one brings no blank line. The
    // last case passes an addition too, but with no message held it is dropped.
    const Case cases[] = {
        {"a failed build and a kept file",
         folder + "/missing/take.avi",
         kept,
         false,
         {"Could not run compression graph\r\n\r\n" + kept}},
        {"a failed build and nothing to add",
         folder + "/missing/take.avi",
         "",
         false,
         {"Could not run compression graph"}},
        {"a build that runs", folder + "/take.avi", kept, true, {}},
    };
    for (const Case& c : cases) {
        Messages messages;
        auto camera = std::make_unique<Orv_Camera>();
        // Must precede the build, or a failure would reach the sink at once.
        HoldRecordingMessages();
        EXPECT_EQ(camera->BuildRecordingGraph(Request(c.path, 320, 240)), c.built) << c.what;
        EXPECT_TRUE(messages.texts.empty()) << c.what << ": told while held";
        camera->StopGraph();
        camera.reset();
        // Comes after the teardown, so a message raised by stopping would be held as well and show
        // up in the comparison.
        ShowHeldRecordingMessage(c.addition);
        // Comparing the whole list also catches a message told twice.
        EXPECT_EQ(messages.texts, c.told) << c.what;
        // Released, messages are told at once again.
        ShowRecordingMessage("after");
        // After a successful build "after" is the only text, and back() on an empty vector is
        // undefined.
        ASSERT_FALSE(messages.texts.empty());
        EXPECT_EQ(messages.texts.back(), "after") << c.what;
        std::filesystem::remove(c.path);
    }
}

}  // namespace
}  // namespace orv::test
