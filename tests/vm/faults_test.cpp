// Faults that real drivers pose (guest/faults_drive.cpp), and the recordings they ended,
// judged here with ffprobe and a full ffmpeg decode.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/media_check.h"
#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

TEST(VmFaultsTest, DriverFaultsAreToldAndRecordingsTheyEndAreComplete) {
    Boot boot{Scenario("faults.sh")};
    boot.scenarioSeconds = 540;
    const Outcome outcome = RunInGuest("faults", boot);
    ASSERT_TRUE(outcome.finished) << outcome.report;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.report;
    std::printf("boot %.1f s, scenario %.1f s, whole %.1f s\n", outcome.bootSeconds,
                outcome.scenarioSeconds, outcome.hostSeconds);
    for (const char* name : {"camera-disconnected.avi", "sound-card-removed.avi"}) {
        SCOPED_TRACE(name);
        const AviCheck check = CheckAvi(outcome.results + "/" + name);
        ASSERT_TRUE(check.probed);
        EXPECT_TRUE(check.decodedCleanly) << check.decodeErrors;
        EXPECT_EQ(check.videoStreams, 1);
        EXPECT_EQ(check.audioStreams, 1);
        EXPECT_GT(check.videoFrames, 10);
        EXPECT_GT(check.videoSeconds, 1.0);  // about 4 s recorded; emulation keeps up with less
    }
}

}  // namespace
}  // namespace orv::test::vm
