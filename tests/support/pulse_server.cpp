/*
 * Runs a private pulseaudio daemon as a direct child process. The constructor forks and returns
 * without waiting, so WaitUntilReady has to succeed before anything relies on the server; the
 * destructor terminates the child and reaps it.
 */
#include "tests/support/pulse_server.h"

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/gui_session.h"
#include "tests/support/media_check.h"

namespace orv::test {

PulseServer::PulseServer(const std::string& folder) : socket_(folder + "/native") {
    const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
    pid_ = fork();
    if (pid_ == 0) {
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", folder.c_str(), 1);
        // "-n" skips the default startup script, leaving just the modules given with "-L". Without
        // daemonizing, the daemon keeps the forked pid, which the destructor signals.
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
               "--use-pid-file=no", "--log-level=error", "-L",
               "module-null-sink sink_name=orvanta_null "
               "sink_properties=device.description=Orvanta-Null-Sink",
               "-L", protocol.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit avoids running the test process's exit handlers in
        // the child.
        _exit(127);
    }
}

PulseServer::~PulseServer() {
    // The check matters: kill with pid -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool PulseServer::WaitUntilReady() const {
    return pid_ > 0 &&
           WaitUntil(
               [&] {
                   const ToolResult sources =
                       RunTool({"pactl", "--server=" + Address(), "list", "short", "sources"});
                   return sources.exitCode == 0 &&
                          sources.output.find("orvanta_null.monitor") != std::string::npos;
               },
               Millis(30000));
}

std::vector<std::string> PulseServer::ProgramEnvironment() const {
    return {"PULSE_SERVER=" + Address(), "ORV_TEST_REAL_PROVIDERS=pulsedeviceprovider",
            "GST_PLUGIN_FEATURE_RANK="};
}

}  // namespace orv::test
