// Repair of AVI files whose writer was killed before it finished them, on files written by
// plain GStreamer pipelines of the recording's shape (picture and sound into avimux).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/media/avi/avi_repair.h"
#include "platform/media/media.h"
#include "tests/support/avi_fixtures.h"
#include "tests/support/media_check.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using media::RepairResult;

constexpr double kFrameSeconds = 1.0 / 30;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AviRepairTest : public ::testing::Test {
  protected:
    void SetUp() override { media::Initialize(); }
};

// Raw sound, and the frame-based compressed sound whose rates the multiplexer writes last.
TEST_F(AviRepairTest, AKilledRecordingIsRemuxedInPlaceWithItsFramesAndSoundCutToThePicture) {
    for (const char* encoder : {"", "avenc_mp2", "lamemp3enc"}) {
        SCOPED_TRACE(*encoder != '\0' ? encoder : "raw sound");
        const std::string path = MakeSubfolder("killed") + "/take.avi";
        ASSERT_TRUE(MakeKilledRecording(path, 1500000, encoder));
        AviCheck before = CheckAvi(path);
        ASSERT_GT(before.videoFrames, 30);

        EXPECT_EQ(media::RepairUnfinishedAvi(path), RepairResult::kRepaired);
        AviCheck after = CheckAvi(path);
        EXPECT_TRUE(after.decodedCleanly) << after.decodeErrors;
        EXPECT_EQ(after.videoStreams, 1);
        EXPECT_EQ(after.audioStreams, 1);
        EXPECT_EQ(after.width, 320);
        EXPECT_EQ(after.height, 240);
        EXPECT_EQ(after.videoFrames, before.videoFrames);
        EXPECT_NEAR(after.videoSeconds, before.videoFrames * kFrameSeconds, 0.001);
        EXPECT_NEAR(after.audioSeconds, after.videoSeconds, kFrameSeconds);
        EXPECT_FALSE(fs::exists(path + ".repairing"));
        EXPECT_EQ(media::RepairUnfinishedAvi(path), RepairResult::kNotNeeded) << "not whole";
    }
}

TEST_F(AviRepairTest, FilesThatNeedNoRepairOrCannotBeRepairedAreLeftAsTheyWere) {
    const std::string folder = MakeSubfolder("left-alone");
    const std::string finished = folder + "/finished.avi";
    ASSERT_TRUE(MakeFinishedRecording(finished));
    const std::string notAvi = folder + "/notes.avi";
    std::ofstream(notAvi) << "RIFF but not a movie";
    const std::string locked = folder + "/recording.avi";
    ASSERT_TRUE(MakeKilledRecording(locked, 300000));
    // The header of a killed recording with nothing readable behind it.
    const std::string empty = folder + "/empty.avi";
    ASSERT_TRUE(MakeKilledRecording(empty, 300000));
    {
        std::string bytes = Contents(empty);
        const size_t movi = bytes.find("movi");
        ASSERT_NE(movi, std::string::npos);
        std::fill(bytes.begin() + static_cast<long>(movi) + 4, bytes.end(), '\0');
        std::ofstream(empty, std::ios::binary) << bytes;
    }
    const int lock = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);  // as a running recording holds its file

    struct Case {
        const char* what;
        std::string path;
        RepairResult expected;
    };
    for (const Case& c : {Case{"finished", finished, RepairResult::kNotNeeded},
                          Case{"not an AVI", notAvi, RepairResult::kNotNeeded},
                          Case{"held by a recording", locked, RepairResult::kNotNeeded},
                          Case{"nothing readable", empty, RepairResult::kFailed}}) {
        SCOPED_TRACE(c.what);
        const std::string original = Contents(c.path);
        EXPECT_EQ(media::RepairUnfinishedAvi(c.path), c.expected);
        EXPECT_EQ(Contents(c.path), original);
        EXPECT_FALSE(fs::exists(c.path + ".repairing"));
    }
    close(lock);
    EXPECT_TRUE(CheckAvi(finished).decodedCleanly);
}

}  // namespace
}  // namespace orv::test
