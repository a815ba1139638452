// Records with the program's own recording graph until it is killed: the unfinished take of a
// recording that kill -9 ended, for the repair tests. Arguments: the file path, the video and
// the audio compressor's catalogue index, the frame width and height. The test devices come
// from the environment the test gave it. Exits 1 when the graph does not run.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "capture/orv_camera.h"
#include "capture/recording_messages.h"
#include "platform/media/media.h"
#include "tests/camera/recording_helpers.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    orv::SetRecordingMessageSink(
        [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    orv::media::Initialize();
    const int width = std::atoi(argv[4]);
    const int height = std::atoi(argv[5]);
    orv::RecordingRequest request = orv::test::Request(argv[1], width, height);
    request.videoCompressorIndex = std::atoi(argv[2]);
    request.audioCompressorIndex = std::atoi(argv[3]);
    auto camera = std::make_unique<orv::Orv_Camera>();
    if (!camera->BuildRecordingGraph(request)) {
        return 1;
    }
    for (;;) {
        pause();  // until the test kills it
    }
}
