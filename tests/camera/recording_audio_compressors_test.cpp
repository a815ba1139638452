// Every compressor of the catalogue records a playable AVI with sound from the test camera
// at both recording sizes: the audio compressors, each with the default video one (the
// video compressors have a test of their own, which runs beside this one).
#include <gtest/gtest.h>

#include "tests/camera/hide_real_devices.h"
#include "tests/camera/recording_helpers.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

TEST(RecordingCatalogue, EveryAudioCompressorGivesAPlayableFileWithSoundAtBothSizes) {
    UseTestDevices("webcam");
    ExpectEveryCompressorRecords(media::DeviceCategory::AudioCompressor,
                                 MakeSubfolder("recordings"));
}

}  // namespace
}  // namespace orv::test
