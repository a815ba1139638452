// A PulseAudio daemon of a test's own, with one null sink ("orvanta_null") whose monitor is a
// real sound source; it listens on a socket in the test's folder and ends with the object.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace orv::test {

class PulseServer {
  public:
    explicit PulseServer(const std::string& folder);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // The server's address for PULSE_SERVER.
    std::string Address() const { return "unix:" + socket_; }
    // Waits until the server answers and lists the null sink's monitor as a source.
    bool WaitUntilReady() const;
    // The environment entries that let the program see this server's devices, and only them
    // besides the test devices.
    std::vector<std::string> ProgramEnvironment() const;

  private:
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace orv::test
