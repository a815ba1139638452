// The program's device lists on real drivers (vivid, snd-aloop, udev, PulseAudio): the guest's
// drive (guest/lists_drive.cpp) judges the windows; here the boot and what came back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

TEST(VmListsTest, CamerasAndSoundCardsFollowTheDrivers) {
    Boot boot{Scenario("lists.sh")};
    boot.scenarioSeconds = 480;
    const Outcome outcome = RunInGuest("lists", boot);
    ASSERT_TRUE(outcome.finished) << outcome.report;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.report;
    EXPECT_TRUE(std::filesystem::exists(outcome.results + "/lists-opened-again.png"));
    std::printf("boot %.1f s, scenario %.1f s, whole %.1f s\n%s", outcome.bootSeconds,
                outcome.scenarioSeconds, outcome.hostSeconds,
                LastLines(outcome.results + "/scenario.log", 40).c_str());
}

}  // namespace
}  // namespace orv::test::vm
