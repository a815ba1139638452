// The camera's settings frame on a real driver's controls (vivid): integer, boolean, menu,
// button and inactive rows, each worked in the frame and read back from the driver and seen in
// its picture. One boot; the guest drives (guest/camera_settings_drive.cpp) and its gtest
// report comes back.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

TEST(VmCameraSettings, TheFrameShowsVividsControlsAndItsChangesReachTheDriverAndThePicture) {
    Boot boot{Scenario("camera_settings.sh")};
    boot.scenarioSeconds = 480;
    Outcome outcome = RunInGuest("camera-settings", boot);
    ASSERT_TRUE(outcome.finished) << outcome.report;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.report;
    std::printf("boot %.1f s, scenario %.1f s, whole %.1f s\n", outcome.bootSeconds,
                outcome.scenarioSeconds, outcome.hostSeconds);
}

}  // namespace
}  // namespace orv::test::vm
