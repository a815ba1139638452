// Starting and stopping recordings over and over leaves no file descriptors, threads or memory
// behind (run this test under the address sanitizer's leak checker for the memory part).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/camera/hide_real_devices.h"
#include "tests/camera/process_counts.h"
#include "tests/camera/recording_helpers.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

constexpr int kWarmUpCycles = 5;
constexpr int kCycles = 100;

// One recording from its first frame to its stop; the file is checked to be whole and removed.
void OneCycle(const std::string& path, bool checkFile) {
    RecordingRequest request = Request(path, 160, 120);
    request.showTime = true;
    Messages messages;
    auto camera = std::make_unique<Orv_Camera>();
    ASSERT_TRUE(camera->BuildRecordingGraph(request))
        << (messages.texts.empty() ? "" : messages.texts[0]);
    ASSERT_TRUE(RunFor(*camera, 0.0));
    camera->StopGraph();
    camera.reset();
    if (checkFile) {
        EXPECT_EQ(DecodeErrors(path), "");
        const AviFacts facts = ProbeAvi(path);
        EXPECT_EQ(facts.Count("video"), 1);
        EXPECT_EQ(facts.Count("audio"), 1);
    }
    std::filesystem::remove(path);
}

TEST(RecordingCycles, AHundredRecordingsLeaveNoFdsOrThreadsBehind) {
    UseTestDevices("webcam");
    const std::string path = MakeSubfolder("cycles") + "/take.avi";
    for (int i = 0; i < kWarmUpCycles; ++i) {
        OneCycle(path, false);
    }
    const int fdsBefore = OpenFds();
    const int threadsBefore = Threads();
    for (int i = 0; i < kCycles && !HasFatalFailure(); ++i) {
        OneCycle(path, i % 25 == 0);
    }
    EXPECT_TRUE(FdsSettleTo(fdsBefore))
        << OpenFds() << " descriptors open, " << fdsBefore << " after the warm-up";
    EXPECT_TRUE(ThreadsSettleTo(threadsBefore))
        << Threads() << " threads, " << threadsBefore << " after the warm-up";
}

}  // namespace
}  // namespace orv::test
