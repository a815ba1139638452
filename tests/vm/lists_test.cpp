// The program's device lists on real drivers (vivid, snd-aloop, udev, PulseAudio): the guest's
// drive (guest/lists_drive.cpp) judges the windows; one boot serves the tests here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

// Boots the guest on the first call and keeps the outcome for the whole process, so the tests can
// run in either order or alone. A failed boot is kept too and not tried again, which is why each
// test checks finished for itself.
const Outcome& ListsBoot() {
    static const Outcome outcome = [] {
        Boot boot{Scenario("lists.sh")};
        boot.scenarioSeconds = 600;
        Outcome run = RunInGuest("lists", boot);
        std::printf("boot %.1f s, scenario %.1f s, whole %.1f s\n%s", run.bootSeconds,
                    run.scenarioSeconds, run.hostSeconds,
                    LastLines(run.results + "/scenario.log", 40).c_str());
        return run;
    }();
    return outcome;
}

TEST(VmListsTest, BothCamerasAndTheSoundCardAreListed) {
    const Outcome& outcome = ListsBoot();
    ASSERT_TRUE(outcome.finished) << outcome.report;
    // Compared with "" so that a failure's text from the guest shows up in the host's report.
    EXPECT_EQ(GuestTestFailure(outcome, "lists.xml", "BothCamerasAndTheSoundCardAreListed"), "");
    EXPECT_TRUE(std::filesystem::exists(outcome.results + "/lists-first-camera.png"));
}

TEST(VmListsTest, TheDisconnectedCameraIsLetGoAndOpenedAgainAfterItsDriverIsReloaded) {
    const Outcome& outcome = ListsBoot();
    ASSERT_TRUE(outcome.finished) << outcome.report;
    // The name has to match the guest's test exactly, as it is looked up by this string.
    EXPECT_EQ(
        GuestTestFailure(outcome, "lists.xml",
                         "TheDisconnectedCameraIsLetGoAndOpenedAgainAfterItsDriverIsReloaded"),
        "");
    EXPECT_TRUE(std::filesystem::exists(outcome.results + "/lists-opened-again.png"));
}

}  // namespace
}  // namespace orv::test::vm
