#include "tests/support/media_check.h"

#include <array>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::test {

ToolResult RunTool(const std::vector<std::string>& arguments, bool withErrors) {
    ToolResult result;
    int pipeEnds[2];
    if (arguments.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (withErrors) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::array<char, 4096> chunk;
    ssize_t got = 0;
    while (spawned == 0 && (got = read(pipeEnds[0], chunk.data(), chunk.size())) > 0) {
        result.output.append(chunk.data(), static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

std::string IdentifiedImage(const std::string& path) {
    ToolResult result = RunTool({"identify", "-format", "%m %wx%h", path});
    return result.exitCode == 0 ? result.output : "";
}

}  // namespace orv::test
