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
#include "display/overlay_text.h"
#include "platform/media/media.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    orv::SetRecordingMessageSink(
        [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    orv::media::Initialize();
    orv::RecordingRequest request;
    request.filePath = argv[1];
    request.videoDeviceIndex = 0;
    request.videoCompressorIndex = std::atoi(argv[2]);
    request.audioDeviceIndex = 0;
    request.audioCompressorIndex = std::atoi(argv[3]);
    request.width = static_cast<float>(std::atoi(argv[4]));
    request.height = static_cast<float>(std::atoi(argv[5]));
    orv::InitOverlayFont(&request.font, std::atoi(argv[4]), std::atoi(argv[5]));
    auto camera = std::make_unique<orv::Orv_Camera>();
    if (!camera->BuildRecordingGraph(request)) {
        return 1;
    }
    for (;;) {
        pause();  // until the test kills it
    }
}
