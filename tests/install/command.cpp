/*
 * Forks a child whose output goes to a single log file, waits for it, then reads the log back into
 * the result; each run truncates that file, so two runs must not overlap.
 */
#include "tests/install/command.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_env.h"

namespace orv::test {

namespace fs = std::filesystem;

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
    CommandResult result;
    fs::path log = fs::path(RunFolder()) / "command-output.txt";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) {
            _exit(127);
        }
        dup2(in, 0);
        dup2(out, 1);
        // Both streams share one open file and its offset, so neither overwrites the other.
        dup2(out, 2);
        for (const std::string& entry : env) {
            // putenv keeps the pointer instead of copying; the caller's strings last until exec
            // replaces the child.
            putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when exec fails; _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return result;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadFile(log);
    return result;
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry, as between the colons of "/bin::/usr/bin", is skipped.
        if (!folder.empty() && access((fs::path(folder) / name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace orv::test
