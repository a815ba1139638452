// Booting the machine's Debian kernel under qemu to run a scenario on real kernel drivers
// (tests/vm/README.md). Host tests call RunInGuest and judge what the guest handed back.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orv::test::vm {

struct Boot {
    explicit Boot(std::string scenarioPath) : scenario(std::move(scenarioPath)) {}
    // A bash script the guest runs as root with udev started (tests/vm/scenarios/...). It sees
    // ORV_VM_RESULTS (its results folder), ORV_VM_SOURCE (tests/vm of the source tree) and
    // ORV_VM_BUILD (tests/vm of the build tree), and the host's root read-only beneath a tmpfs.
    std::string scenario;
    // Extra "NAME=value" entries in the scenario's environment.
    std::vector<std::string> environment;
    // A disk image file (MakeExt4Disk) attached as the guest's /dev/vda and mounted at /vm/disk
    // (ORV_VM_DISK names it); "" for none. The same file can be given to the next boot.
    std::string disk;
    int scenarioSeconds = 300;  // the scenario is stopped after this (exit code 124)
};

struct Outcome {
    bool finished = false;  // the scenario ran to its end or to its time limit
    bool powerCut = false;  // the scenario cut the power itself (vm_power_cut), as planned
    int exitCode = -1;      // the scenario's exit code when finished
    // The host folder that was the guest's /vm/results: scenario.log, console.log, whatever the
    // scenario put there.
    std::string results;
    // For a failure message: why the guest did not finish with the console's last lines, or the
    // scenario log's last lines.
    std::string report;
    double bootSeconds = 0;      // guest uptime when the scenario's set-up began
    double scenarioSeconds = 0;  // how long the scenario ran
    double hostSeconds = 0;      // the whole boot, as the host saw it
};

// Boots a guest that runs boot.scenario and powers off; results land in a fresh folder named
// after name below the test run's folder. Blocks until the guest is gone (every step bounded).
Outcome RunInGuest(const std::string& name, const Boot& boot);

// A scenario of tests/vm/scenarios by its file name.
std::string Scenario(const std::string& fileName);

// Makes a file of megabytes holding an empty ext4 file system; false when mkfs.ext4 failed.
bool MakeExt4Disk(const std::string& path, int megabytes);

// How a test of a guest drive fared, from the gtest XML report the scenario wrote into the
// results folder (--gtest_output=xml:$ORV_VM_RESULTS/<report>): "" when it passed, else its
// failure messages, or why none can be read (not run, no report).
std::string GuestTestFailure(const Outcome& outcome, const std::string& report,
                             const std::string& testName);

// The last lines of a text file ("" when it cannot be read).
std::string LastLines(const std::string& path, int lines);

// The lines of a table a guest drive wrote, "<field>|<field>|...", each split at '|'; only
// lines of exactly `fields` fields.
std::vector<std::vector<std::string>> ReadTableRows(const std::string& path, size_t fields);

}  // namespace orv::test::vm
