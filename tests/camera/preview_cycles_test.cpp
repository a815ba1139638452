// Building, fetching, stopping and destroying preview cameras over and over leaves no file
// descriptors, threads or memory behind (run this test under the address sanitizer's leak
// checker for the memory part).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "capture/orv_camera.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/camera/process_counts.h"
#include "tests/support/test_env.h"

namespace orv {
namespace {

using test::FdsSettleTo;
using test::OpenFds;
using test::Threads;
using test::ThreadsSettleTo;

constexpr int kWarmUpCycles = 10;
constexpr int kCycles = 200;

bool FetchFirstFrame(Orv_Camera& camera) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
        if (camera.FetchFrame()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void OneCycle() {
    auto camera = std::make_unique<Orv_Camera>();
    ASSERT_TRUE(camera->BuildPreviewGraph(0, 160, 120));
    ASSERT_TRUE(FetchFirstFrame(*camera));
    camera->StopGraph();
    camera.reset();
}

TEST(PreviewCycles, TwoHundredCamerasLeaveNoFdsOrThreadsBehind) {
    test::UseTestDevices("webcam");
    for (int i = 0; i < kWarmUpCycles; ++i) {
        OneCycle();
    }
    const int fdsBefore = OpenFds();
    const int threadsBefore = Threads();
    for (int i = 0; i < kCycles && !HasFatalFailure(); ++i) {
        OneCycle();
    }
    EXPECT_TRUE(FdsSettleTo(fdsBefore))
        << OpenFds() << " descriptors open, " << fdsBefore << " after the warm-up";
    EXPECT_TRUE(ThreadsSettleTo(threadsBefore))
        << Threads() << " threads, " << threadsBefore << " after the warm-up";
}

}  // namespace
}  // namespace orv
