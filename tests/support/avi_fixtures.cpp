#include "tests/support/avi_fixtures.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "tests/support/media_check.h"

namespace orv::test {
namespace {

// gst-launch-1.0 -e with the pipeline: `live` sources run until killed, others end after two
// seconds of picture and sound.
std::vector<std::string> RecordingPipeline(const std::string& path, bool live,
                                           const std::string& audioEncoder) {
    const std::string isLive = live ? "is-live=true" : "is-live=false";
    const std::string queue = "queue max-size-time=5000000000 max-size-buffers=0 max-size-bytes=0";
    std::ostringstream video;
    video << "videotestsrc " << isLive << (live ? "" : " num-buffers=60")
          << " ! video/x-raw,width=320,height=240,framerate=30/1 ! videoconvert ! jpegenc ! "
          << queue << " ! m.video_0";
    std::ostringstream audio;
    audio << "audiotestsrc " << isLive << " samplesperbuffer=480"
          << (live ? "" : " num-buffers=200")
          << " ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! "
          << (audioEncoder.empty() ? "" : audioEncoder + " ! ") << queue << " ! m.audio_0";
    std::vector<std::string> arguments{"gst-launch-1.0", "-q", "-e"};
    for (const std::string& part :
         {video.str(), std::string("avimux name=m ! filesink"), audio.str()}) {
        std::istringstream words(part);
        for (std::string word; words >> word;) {
            arguments.push_back(word);
        }
        if (part.find("filesink") != std::string::npos) {
            arguments.push_back("location=" + path);  // one argument, whatever the path holds
        }
    }
    return arguments;
}

uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

bool MakeKilledRecording(const std::string& path, uintmax_t bytes,
                         const std::string& audioEncoder) {
    const int pid = StartTool(RecordingPipeline(path, true, audioEncoder));
    if (pid <= 0) {
        return false;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit && SizeOf(path) < bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return SizeOf(path) >= bytes;
}

bool MakeFinishedRecording(const std::string& path) {
    return RunTool(RecordingPipeline(path, false, "")).exitCode == 0;
}

}  // namespace orv::test
