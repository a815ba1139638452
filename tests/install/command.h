// Running the tools that check an installed tree or a package, and reading what they leave.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

struct CommandResult {
    int exitCode = -1;   // -1 when it could not run or ended by a signal
    std::string output;  // standard output and standard error together
};

// Runs argv (argv[0] looked up in PATH) with extra environment entries, its input empty, and
// waits for it however long it takes.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {});

// Whether a program of that name is in PATH.
bool HaveProgram(const std::string& name);

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace orv::test
