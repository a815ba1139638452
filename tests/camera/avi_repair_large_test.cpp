// Takes past 1 GiB, recorded by the program's own graph (Huffyuv at 640 x 480 from a USB 3
// camera at 120 fps, with the default sound compressor) and killed in their third RIFF part,
// or cut in their second: every picture and every sound chunk of every part is kept. Counted
// by the tests' own chunk walk and by full decodes with ffprobe/ffmpeg; FFmpeg's reading of the
// killed take alone sees its first part only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/orv_camera.h"
#include "platform/media/avi/repair/folder_entries.h"
#include "platform/media/media.h"
#include "repair/avi_repair.h"
#include "tests/camera/recording_helpers.h"
#include "tests/support/avi_chunks.h"
#include "tests/support/avi_fixtures.h"
#include "tests/support/media_check.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kIntoTheThirdPart = uintmax_t{2250} * 1000 * 1000;
constexpr uintmax_t kIntoTheSecondPart = uintmax_t{1600} * 1000 * 1000;

media::RepairOutcome Repair(const std::string& folder, const std::string& name) {
    const int fd = media::OpenFolder(folder);
    media::RepairStop stop;
    const media::RepairOutcome outcome =
        repair::RepairAviInFolder(fd, name, repair::RecentFiles::kTakeAtOnce, stop, nullptr);
    close(fd);
    return outcome;
}

int CompressorNamed(const std::vector<DeviceEntry>& compressors, const std::string& part) {
    for (size_t i = 0; i < compressors.size(); ++i) {
        if (compressors[i].friendlyName.find(part) != std::string::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

long SoundSamples(const std::string& take, const std::string& scratch) {
    return ExtractSound(take, scratch) ? DecodedSamplesOfSound(scratch) : 0;
}

TEST(AviRepairLargeTest, TakesKilledInTheirSecondAndThirdRiffPartKeepEveryPart) {
    UseTestDevices("fast");
    media::Initialize();
    Orv_Camera catalogue;
    catalogue.EnumerateDevices();
    const int huffyuv = CompressorNamed(catalogue.videoCompressors, "Huffyuv / HuffYUV");
    ASSERT_GE(huffyuv, 0);
    const std::string folder = MakeSubfolder("past-a-gibibyte");
    const std::string third = folder + "/third.avi";
    ASSERT_TRUE(RecordUntilKilledPast(third, huffyuv, DefaultAudioCompressor(), 640, 480,
                                      kIntoTheThirdPart, 600));
    // A take that ends in its second part, cut mid-chunk as a kill or a power cut leaves it.
    const std::string second = folder + "/second.avi";
    ASSERT_TRUE(fs::copy_file(third, second));
    fs::resize_file(second, kIntoTheSecondPart + 12345);

    struct Case {
        std::string path;
        size_t parts;
    };
    for (const Case& c : {Case{second, 2}, Case{third, 3}}) {
        SCOPED_TRACE(c.path);
        const AviChunks before = CountAviChunks(c.path);
        ASSERT_EQ(before.parts.size(), c.parts);
        ASSERT_GT(before.parts.back().pictures, 100);
        ASSERT_GT(before.parts.back().soundChunks, 10);
        const long samplesBefore = SoundSamples(c.path, folder + "/sound.before");
        ASSERT_GT(samplesBefore, 0);
        EXPECT_LT(DecodeAll(c.path).videoFrames, before.Pictures())
            << "FFmpeg reads every part of an unfinished take by itself now";

        const media::RepairOutcome outcome = Repair(folder, fs::path(c.path).filename());
        ASSERT_EQ(outcome.result, media::RepairResult::kRepaired) << outcome.reason;

        const AviChunks after = CountAviChunks(c.path);
        EXPECT_EQ(after.Pictures(), before.Pictures());
        EXPECT_EQ(after.SoundBytes(), before.SoundBytes());
        EXPECT_EQ(SoundSamples(c.path, folder + "/sound.after"), samplesBefore);
        const Decoded decoded = DecodeAll(c.path);
        EXPECT_TRUE(decoded.readable);
        EXPECT_GE(decoded.videoFrames, before.Pictures());
        EXPECT_GE(decoded.audioSamples, samplesBefore);
        EXPECT_EQ(DecodeErrors(c.path), "");
        fs::remove(c.path);
    }
}

}  // namespace
}  // namespace orv::test
