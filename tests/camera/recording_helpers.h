// Building and running recording cameras in camera-level tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/orv_camera.h"
#include "capture/recording_messages.h"
#include "capture/video_grab_cb.h"
#include "display/stamp/overlay_text.h"
#include "platform/media/media.h"
#include "tests/support/avi_check.h"
#include "tests/support/control_window.h"

namespace orv::test {

using Clock = std::chrono::steady_clock;

// The compressors the program selects at start: the first video compressor, the last audio
// compressor whose name holds "MPEG".
inline int DefaultAudioCompressor() {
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

// The first device of a category as listed now; an entry that names nothing when there is none.
inline DeviceEntry FirstDevice(media::DeviceCategory category) {
    const std::vector<DeviceEntry> devices = ListCatalogue(category);
    return devices.empty() ? DeviceEntry{} : devices[0];
}

inline RecordingRequest Request(const std::string& path, int width, int height) {
    RecordingRequest request;
    request.filePath = path;
    request.videoDevice = FirstDevice(media::DeviceCategory::VideoInput);
    request.videoCompressorIndex = 0;
    request.audioDevice = FirstDevice(media::DeviceCategory::AudioInput);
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
inline bool RunFor(Orv_Camera& camera, double seconds) {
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

inline Recorded Record(const RecordingRequest& request, double seconds) {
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
// data and of the same length, interleaved, that ffmpeg decodes without an error, whose first
// and last pictures are upright.
inline void ExpectPlayableFile(const std::string& path, int width, int height,
                               const std::string& what) {
    const AviFacts facts = ProbeAvi(path);
    ASSERT_TRUE(facts.readable) << what;
    EXPECT_EQ(facts.formatName, "avi") << what;
    ASSERT_EQ(facts.Count("video"), 1) << what;
    ASSERT_EQ(facts.Count("audio"), 1) << what;
    EXPECT_EQ(facts.First("video")->width, width) << what;
    EXPECT_EQ(facts.First("video")->height, height) << what;
    EXPECT_GT(facts.First("video")->packets, 10) << what;
    EXPECT_GT(facts.First("audio")->packets, 2) << what;
    EXPECT_EQ(DecodeErrors(path), "") << what;
    // Both streams as long as the recording, interleaved at least once a second.
    const AviLayout layout = ReadLayout(path);
    EXPECT_NEAR(layout.videoSeconds, layout.audioSeconds, 0.15) << what;
    EXPECT_LT(layout.longestRunSeconds, 1.0) << what;
    const FirstAndLast pictures = DecodeFirstAndLastFrame(path, width, height);
    EXPECT_TRUE(ShowsTestPicture(pictures.first, 0)) << what << ": first picture";
    EXPECT_TRUE(ShowsTestPicture(pictures.last, 0)) << what << ": last picture";
}

// Records 1.5 s with every compressor of one catalogue at both recording sizes, the other
// compressor being the program's default one, and checks each file.
inline void ExpectEveryCompressorRecords(media::DeviceCategory category,
                                         const std::string& folder) {
    Orv_Camera catalogue;
    catalogue.EnumerateDevices();
    const bool video = category == media::DeviceCategory::VideoCompressor;
    const std::vector<DeviceEntry>& compressors =
        video ? catalogue.videoCompressors : catalogue.audioCompressors;
    ASSERT_FALSE(compressors.empty());
    for (size_t i = 0; i < compressors.size(); ++i) {
        for (const cv::Size size : {cv::Size(320, 240), cv::Size(640, 480)}) {
            const std::string what =
                compressors[i].friendlyName + " at " + std::to_string(size.width);
            const std::string path =
                folder + "/" + std::to_string(i) + "-" + std::to_string(size.width) + ".avi";
            RecordingRequest request = Request(path, size.width, size.height);
            (video ? request.videoCompressorIndex : request.audioCompressorIndex) =
                static_cast<int>(i);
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

}  // namespace orv::test
