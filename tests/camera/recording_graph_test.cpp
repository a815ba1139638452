// The recording graph on the test devices: the files it writes (checked with ffprobe and a full
// ffmpeg decode), the stamp and the row order of the recorded and the displayed frames, and
// the message each failing step gives.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "capture/orv_camera.h"
#include "capture/recording_messages.h"
#include "display/overlay_text.h"
#include "display/video_grab_cb.h"
#include "platform/media/media.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/support/avi_check.h"
#include "tests/support/control_window.h"
#include "tests/support/test_env.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

// The compressors the program selects at start: the first video compressor, the last audio
// compressor whose name holds "MPEG".
int DefaultAudioCompressor() {
    const std::vector<media::DeviceDescription> members =
        media::ListDevices(media::DeviceCategory::AudioCompressor);
    int chosen = members.empty() ? -1 : 0;
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].friendlyName.find("MPEG") != std::string::npos) {
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

RecordingRequest Request(const std::string& path, int width, int height) {
    RecordingRequest request;
    request.filePath = path;
    request.videoDeviceIndex = 0;
    request.videoCompressorIndex = 0;
    request.audioDeviceIndex = 0;
    request.audioCompressorIndex = DefaultAudioCompressor();
    request.width = static_cast<float>(width);
    request.height = static_cast<float>(height);
    InitOverlayFont(&request.font, width, height);
    return request;
}

// Collects the recording graph's messages instead of showing boxes.
class Messages {
  public:
    Messages() {
        SetRecordingMessageSink([this](const std::string& text) { texts.push_back(text); });
    }
    ~Messages() { SetRecordingMessageSink(nullptr); }
    std::vector<std::string> texts;
};

// Waits until the callback holds a frame, then for about seconds more.
bool RunFor(Orv_Camera& camera, double seconds) {
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!camera.recordCallback->WithNewestFrame([](const uint8_t*, int, int) {})) {
        if (Clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return true;
}

struct Recorded {
    bool built = false;
    bool ran = false;
    int frameWidth = 0;
    int frameHeight = 0;
};

Recorded Record(const RecordingRequest& request, double seconds) {
    Recorded result;
    auto camera = std::make_unique<Orv_Camera>();
    result.built = camera->BuildRecordingGraph(request);
    result.ran = result.built && RunFor(*camera, seconds);
    result.frameWidth = camera->frameWidth;
    result.frameHeight = camera->frameHeight;
    camera->StopGraph();
    return result;
}

// A complete, playable file: one video stream of the size and one audio stream, both with
// data, that ffmpeg decodes without an error, whose first and last pictures are upright.
void ExpectPlayableFile(const std::string& path, int width, int height, const std::string& what) {
    const test::AviFacts facts = test::ProbeAvi(path);
    ASSERT_TRUE(facts.readable) << what;
    EXPECT_EQ(facts.formatName, "avi") << what;
    ASSERT_EQ(facts.Count("video"), 1) << what;
    ASSERT_EQ(facts.Count("audio"), 1) << what;
    EXPECT_EQ(facts.First("video")->width, width) << what;
    EXPECT_EQ(facts.First("video")->height, height) << what;
    EXPECT_GT(facts.First("video")->packets, 10) << what;
    EXPECT_GT(facts.First("audio")->packets, 2) << what;
    EXPECT_EQ(test::DecodeErrors(path), "") << what;
    const test::FirstAndLast pictures = test::DecodeFirstAndLastFrame(path, width, height);
    EXPECT_TRUE(test::ShowsTestPicture(pictures.first, 0)) << what << ": first picture";
    EXPECT_TRUE(test::ShowsTestPicture(pictures.last, 0)) << what << ": last picture";
}

class RecordingGraph : public ::testing::Test {
  protected:
    void SetUp() override {
        test::UseTestDevices("webcam");
        media::Initialize();
    }
    std::string Path(const std::string& name) { return folder_ + "/" + name + ".avi"; }

  private:
    std::string folder_ = test::MakeSubfolder("recordings");
};

TEST_F(RecordingGraph, EveryCatalogueCompressorGivesAPlayableFileWithSoundAtBothSizes) {
    Orv_Camera catalogue;
    catalogue.EnumerateDevices();
    ASSERT_FALSE(catalogue.videoCompressors.empty());
    ASSERT_FALSE(catalogue.audioCompressors.empty());
    struct Case {
        int videoCompressor;
        int audioCompressor;
        std::string name;
    };
    std::vector<Case> cases;
    for (size_t i = 0; i < catalogue.videoCompressors.size(); ++i) {
        cases.push_back(
            {int(i), DefaultAudioCompressor(), catalogue.videoCompressors[i].friendlyName});
    }
    for (size_t i = 0; i < catalogue.audioCompressors.size(); ++i) {
        cases.push_back({0, int(i), catalogue.audioCompressors[i].friendlyName});
    }
    int n = 0;
    for (const Case& c : cases) {
        for (const cv::Size size : {cv::Size(320, 240), cv::Size(640, 480)}) {
            const std::string what = c.name + " " + std::to_string(size.width);
            const std::string path = Path("catalogue-" + std::to_string(n++));
            RecordingRequest request = Request(path, size.width, size.height);
            request.videoCompressorIndex = c.videoCompressor;
            request.audioCompressorIndex = c.audioCompressor;
            Messages messages;
            const Recorded recorded = Record(request, 1.5);
            ASSERT_TRUE(recorded.built)
                << what << ": " << (messages.texts.empty() ? "" : messages.texts[0]);
            EXPECT_TRUE(recorded.ran) << what;
            EXPECT_EQ(recorded.frameWidth, size.width) << what;
            EXPECT_EQ(recorded.frameHeight, size.height) << what;
            ExpectPlayableFile(path, size.width, size.height, what);
        }
    }
}

}  // namespace
}  // namespace orv
