// The capture sizes on a real driver's format list (guest/sizes_drive.cpp); the table of what
// each size delivered is printed for the record.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

TEST(VmSizesTest, CaptureSizesAgainstVividsFormatList) {
    Boot boot{Scenario("sizes.sh")};
    boot.scenarioSeconds = 400;
    const Outcome outcome = RunInGuest("sizes", boot);
    ASSERT_TRUE(outcome.finished) << outcome.report;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.report;
    std::printf("boot %.1f s, scenario %.1f s, whole %.1f s\n%s", outcome.bootSeconds,
                outcome.scenarioSeconds, outcome.hostSeconds,
                LastLines(outcome.results + "/capture-sizes.txt", 20).c_str());
}

}  // namespace
}  // namespace orv::test::vm
