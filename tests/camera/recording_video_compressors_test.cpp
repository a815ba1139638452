// Every compressor of the catalogue records a playable AVI with sound from the test camera
// at both recording sizes: the video compressors, each with the default audio one.
#include <gtest/gtest.h>

#include <string>

#include "tests/camera/hide_real_devices.h"
#include "tests/camera/recording_helpers.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

TEST(RecordingCatalogue, EveryVideoCompressorGivesAPlayableFileWithSoundAtBothSizes) {
    UseTestDevices("webcam");
    const std::string folder = MakeSubfolder("recordings");
    Orv_Camera catalogue;
    catalogue.EnumerateDevices();
    const std::vector<DeviceEntry>& compressors = catalogue.videoCompressors;
    ASSERT_FALSE(compressors.empty());
    for (size_t i = 0; i < compressors.size(); ++i) {
        for (const cv::Size size : {cv::Size(320, 240), cv::Size(640, 480)}) {
            const std::string what =
                compressors[i].friendlyName + " at " + std::to_string(size.width);
            const std::string path =
                folder + "/" + std::to_string(i) + "-" + std::to_string(size.width) + ".avi";
            RecordingRequest request = Request(path, size.width, size.height);
            request.videoCompressorIndex = static_cast<int>(i);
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
}  // namespace orv::test
