/*
 * Runs a scenario in a guest through the boot script and turns what comes back into values a host
 * test can judge. RunInGuest builds the command line, blocks on it, then combines the script's
 * exit code with the timing files and log found in the results folder. That folder is the only
 * link between the two sides, so the table and report readers make sense only after RunInGuest has
 * returned. A disk image must exist before the boot that names it.
 */
#include "tests/vm/support/virtual_machine.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/support/media_check.h"
#include "tests/support/test_env.h"

namespace orv::test::vm {
namespace {

// Gives 0 for a file that is absent or does not start with a number, so 0 can also mean the guest
// never got far enough to write it.
double ReadSeconds(const std::string& path) {
    std::ifstream in(path);
    double seconds = 0;
    in >> seconds;
    return seconds;
}

}  // namespace

// Keeps a sliding window, so memory stays bound to the requested count however long the log is.
// Each line comes back ending in a newline, even if the file's last one had none.
std::string LastLines(const std::string& path, int lines) {
    std::ifstream in(path);
    std::deque<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        kept.push_back(line);
        if (static_cast<int>(kept.size()) > lines) {
            kept.pop_front();
        }
    }
    std::string text;
    for (const std::string& line : kept) {
        text += line + "\n";
    }
    return text;
}

std::vector<std::vector<std::string>> ReadTableRows(const std::string& path, size_t fields) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::stringstream parts(line);
        // An empty field in the middle counts, but one after a final '|' does not: "a||b" gives
        // three fields, "a|b|" only two.
        for (std::string field; std::getline(parts, field, '|');) {
            row.push_back(field);
        }
        if (row.size() == fields) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string Scenario(const std::string& fileName) {
    return std::string(ORV_VM_SOURCE_DIR) + "/scenarios/" + fileName;
}

Outcome RunInGuest(const std::string& name, const Boot& boot) {
    Outcome outcome;
    outcome.results = MakeSubfolder("vm-" + name);
    if (std::string(ORV_VM_INITRAMFS).empty()) {
        outcome.report = "no kernel in /boot to boot (scripts/install-deps installs one)";
        return outcome;
    }
    std::vector<std::string> command = {std::string(ORV_VM_SOURCE_DIR) + "/boot",
                                        "--results",
                                        outcome.results,
                                        "--scenario",
                                        boot.scenario,
                                        "--initramfs",
                                        ORV_VM_INITRAMFS,
                                        "--timeout",
                                        std::to_string(boot.scenarioSeconds),
                                        "--env",
                                        std::string("ORV_VM_BUILD=") + ORV_VM_BUILD_DIR};
    if (!boot.disk.empty()) {
        command.insert(command.end(), {"--disk", boot.disk});
    }
    for (const std::string& entry : boot.environment) {
        command.insert(command.end(), {"--env", entry});
    }
    auto start = std::chrono::steady_clock::now();
    ToolResult run = RunTool(command, true);
    outcome.hostSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The boot script's own codes: 2 bad arguments, 90 no end, 91 the scenario's power cut.
    outcome.powerCut = run.exitCode == 91;
    // A time limit (124) still counts as finished, with 124 left in exitCode for the caller to
    // reject.
    outcome.finished =
        run.exitCode >= 0 && run.exitCode != 2 && run.exitCode != 90 && !outcome.powerCut;
    outcome.exitCode = run.exitCode;
    outcome.bootSeconds = ReadSeconds(outcome.results + "/boot-seconds");
    outcome.scenarioSeconds = ReadSeconds(outcome.results + "/scenario-seconds");
    std::ostringstream report;
    report << "guest " << name << " (results in " << outcome.results << "):\n";
    if (!outcome.finished && !outcome.powerCut) {
        report << run.output;
    } else {
        report << "scenario exit " << run.exitCode << ", its log's last lines:\n"
               << LastLines(outcome.results + "/scenario.log", 60);
    }
    outcome.report = report.str();
    return outcome;
}

std::string GuestTestFailure(const Outcome& outcome, const std::string& report,
                             const std::string& testName) {
    std::ifstream in(outcome.results + "/" + report);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    if (xml.empty()) {
        return "no report " + report + " from the guest\n" + outcome.report;
    }
    // The closing quote in the pattern keeps a name from matching a longer one that begins with
    // it.
    const size_t start = xml.find("<testcase name=\"" + testName + "\"");
    if (start == std::string::npos) {
        return testName + " did not run in the guest\n" + outcome.report;
    }
    // A passed test's element closes itself: <testcase ... />.
    const size_t tagEnd = xml.find('>', start);
    const bool closedAtOnce = tagEnd != std::string::npos && xml[tagEnd - 1] == '/';
    const size_t end = closedAtOnce ? tagEnd : xml.find("</testcase>", start);
    const std::string testCase = xml.substr(start, end == std::string::npos ? end : end - start);
    // A skipped test has another result value, so it is reported here instead of passing for lack
    // of failures.
    if (testCase.find("result=\"completed\"") == std::string::npos) {
        return testName + " did not complete in the guest\n" + outcome.report;
    }
    std::string failures;
    for (size_t at = testCase.find("<failure message=\""); at != std::string::npos;
         at = testCase.find("<failure message=\"", at + 1)) {
        // 18 is the length of <failure message=" and so lands on the text's first character.
        // Quotes inside the message are escaped in XML, so the next plain one ends it.
        const size_t from = at + 18;
        failures += testCase.substr(from, testCase.find('"', from) - from) + "\n";
    }
    return failures;
}

// Any earlier content of the file is lost. The inner scope closes the stream before the tools open
// the same path.
bool MakeExt4Disk(const std::string& path, int megabytes) {
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file) {
            return false;
        }
    }
    if (RunTool({"/usr/bin/truncate", "-s", std::to_string(megabytes) + "M", path}).exitCode != 0) {
        return false;
    }
    // -F lets mkfs work on a regular file without asking. Turning lazy initialisation off writes
    // the tables and journal now, not in the background after the guest mounts the disk.
    return RunTool({"/sbin/mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0",
                    path})
               .exitCode == 0;
}

}  // namespace orv::test::vm
