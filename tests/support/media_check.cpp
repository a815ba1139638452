/*
 * Runs command line tools as child processes and turns what they print into facts about media
 * files. CheckAvi joins three sources: ProbeAvi for the streams, an ffprobe packet listing for the
 * time each stream ends, and DecodeErrors for the decode. RunTool blocks until its tool has ended,
 * while StartTool returns at once and leaves waiting for the child to its caller.
 */
#include "tests/support/media_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/avi_check.h"

extern char** environ;

namespace orv::test {

namespace {

// The argv pointers borrow the strings in arguments, which must outlive the call. arguments must
// not be empty, since argv[0] names the program to look up in PATH; StartTool checks this first.
pid_t Spawn(const std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The end of the last packet of each stream index, from "index,pts_time,duration_time" lines.
std::map<int, double> PacketEnds(const std::string& text) {
    std::map<int, double> ends;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        int index = 0;
        double time = 0;
        double duration = 0;
        // "0,1.96,0.04" puts the end of stream 0 at 2.0 s. A line with "N/A" for a time yields
        // fewer than three values and is skipped. The maximum is kept because packets need not be
        // listed in order of presentation time.
        if (std::sscanf(line.c_str(), "%d,%lf,%lf", &index, &time, &duration) == 3) {
            ends[index] = std::max(ends[index], time + duration);
        }
    }
    return ends;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& arguments, bool withErrors) {
    ToolResult result;
    int pipeEnds[2];
    // O_CLOEXEC closes the child's inherited pipe ends when the tool starts; the copies made by
    // dup2 lack the flag and stay open as its output.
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
    // The parent's write end has to go before reading: while it is open, read would never report
    // the end of the output.
    close(pipeEnds[1]);
    std::array<char, 4096> chunk;
    ssize_t got = 0;
    // The pipe is drained before waitpid, because a tool that fills it blocks until somebody reads
    // and would never exit.
    while (spawned == 0 && (got = read(pipeEnds[0], chunk.data(), chunk.size())) > 0) {
        result.output.append(chunk.data(), static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // A tool ended by a signal keeps exitCode at -1, though the output read so far is still
    // returned.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

int StartTool(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = arguments.empty() ? -1 : Spawn(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

AviCheck CheckAvi(const std::string& path) {
    AviCheck check;
    const AviFacts facts = ProbeAvi(path);
    check.probed = facts.readable;
    std::map<int, double> ends =
        PacketEnds(RunTool({"ffprobe", "-v", "error", "-show_entries",
                            "packet=stream_index,pts_time,duration_time", "-of", "csv=p=0", path})
                       .output);
    for (size_t i = 0; i < facts.streams.size(); ++i) {
        const AviStream& stream = facts.streams[i];
        // Packet ends are looked up by position in facts.streams, so that order must match
        // ffprobe's stream_index. A stream with no usable packet line ends at 0.
        const double end = ends.count(static_cast<int>(i)) ? ends[static_cast<int>(i)] : 0;
        if (stream.codecType == "video") {
            // With several streams of one kind the count grows, but size, frames and end time are
            // those of the last one.
            ++check.videoStreams;
            check.width = stream.width;
            check.height = stream.height;
            check.videoFrames = static_cast<int>(stream.packets);  // one frame per chunk
            check.videoSeconds = end;
        } else if (stream.codecType == "audio") {
            ++check.audioStreams;
            check.audioSeconds = end;
        }
    }
    check.decodeErrors = DecodeErrors(path);
    check.decodedCleanly = check.decodeErrors.empty();
    return check;
}

std::string IdentifiedImage(const std::string& path) {
    ToolResult result = RunTool({"identify", "-format", "%m %wx%h", path});
    // Whatever a failed identify printed is dropped, so callers need only test for an empty
    // string.
    return result.exitCode == 0 ? result.output : "";
}

}  // namespace orv::test
