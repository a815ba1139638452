// Every compressor of the catalogue records a playable AVI with sound from the test camera
// at both recording sizes: the video compressors, each with the default audio one (the
// audio compressors have a test of their own, which runs beside this one).
#include <gtest/gtest.h>

#include "tests/camera/hide_real_devices.h"
#include "tests/camera/recording_helpers.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

TEST(RecordingCatalogue, EveryVideoCompressorGivesAPlayableFileWithSoundAtBothSizes) {
    UseTestDevices("webcam");
    ExpectEveryCompressorRecords(media::DeviceCategory::VideoCompressor,
                                 MakeSubfolder("recordings"));
}

}  // namespace
}  // namespace orv::test
