// The virtual machine itself: a scenario runs as root on the guest's own kernel with udev, its
// files and exit code come back, a scenario out of time is stopped, and a disk outlives a power
// cut into the next boot.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/media_check.h"
#include "tests/support/test_env.h"
#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(VmHarness, ScenarioRunsAsRootWithUdevAndItsFilesAndExitCodeComeBack) {
    Boot boot{Scenario("harness_facts.sh")};
    boot.environment = {"ORV_VM_WORD=otter"};
    Outcome outcome = RunInGuest("facts", boot);
    ASSERT_TRUE(outcome.finished) << outcome.report;
    EXPECT_EQ(outcome.exitCode, 7) << outcome.report;
    std::string facts = ReadFile(outcome.results + "/facts.txt");
    EXPECT_NE(facts.find("uid 0\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("word otter\n"), std::string::npos) << facts;
    // The guest's own kernel, and udev's database names vivid's capture node.
    EXPECT_NE(facts.find("ID_V4L_PRODUCT=vivid"), std::string::npos) << facts;
    EXPECT_NE(facts.find("Loopback"), std::string::npos) << facts;
    RecordProperty("boot_seconds", std::to_string(outcome.bootSeconds));
    std::printf("boot %.1f s (guest uptime), scenario %.1f s, whole boot %.1f s\n",
                outcome.bootSeconds, outcome.scenarioSeconds, outcome.hostSeconds);
}

TEST(VmHarness, ScenarioOutOfTimeIsStoppedAndSaysSo) {
    Boot boot{Scenario("harness_sleep.sh")};
    boot.scenarioSeconds = 5;
    Outcome outcome = RunInGuest("sleep", boot);
    ASSERT_TRUE(outcome.finished) << outcome.report;
    EXPECT_EQ(outcome.exitCode, 124) << outcome.report;
    EXPECT_NE(outcome.report.find("before the long sleep"), std::string::npos) << outcome.report;
}

TEST(VmHarness, DiskKeepsWhatWasSyncedThroughAPowerCutIntoTheNextBoot) {
    std::string disk = MakeSubfolder("vm-disk") + "/disk.img";
    ASSERT_TRUE(MakeExt4Disk(disk, 64));
    Boot boot{Scenario("harness_power_cut.sh")};
    boot.disk = disk;
    boot.environment = {"ORV_VM_BOOT=1"};
    Outcome cut = RunInGuest("power-cut-1", boot);
    ASSERT_TRUE(cut.powerCut) << cut.report;
    boot.environment = {"ORV_VM_BOOT=2"};
    Outcome after = RunInGuest("power-cut-2", boot);
    ASSERT_TRUE(after.finished) << after.report;
    EXPECT_EQ(after.exitCode, 0) << after.report;
    EXPECT_EQ(ReadFile(after.results + "/synced.txt"), "kept\n");
    // fsck on the host: the journal replayed at mount left a clean file system.
    EXPECT_EQ(RunTool({"/sbin/e2fsck", "-n", "-f", disk}, true).exitCode, 0);
}

}  // namespace
}  // namespace orv::test::vm
