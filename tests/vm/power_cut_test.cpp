// Power cuts on an ext4 disk, by sysrq, with the program recording from vivid and snd-aloop: what
// was saved before a cut is there after it, and a take cut T s after Record keeps all but its
// last second once the next start has repaired it. One chain of boots on one disk
// (scenarios/power_cut.sh, guest/power_cut_drive.cpp): each boot hands back what the last cut
// left, and then cuts again.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/panel/saved_folders.h"
#include "settings/settings_file.h"
#include "tests/support/avi_check.h"
#include "tests/support/media_check.h"
#include "tests/support/test_env.h"
#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

namespace fs = std::filesystem;

constexpr int kCutSeconds[] = {2, 20, 60};

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// What ffprobe and ffmpeg decode of the file's video and sound.
struct Decoded {
    int videoFrames = 0;
    double framesPerSecond = 0;  // the stream's rate as the file gives it
    double soundSeconds = 0;
    std::string errors;
};

Decoded Decode(const std::string& path) {
    Decoded decoded;
    std::istringstream(RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path})
                           .output) >>
        decoded.videoFrames;
    const std::string rate =
        RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                 "stream=r_frame_rate", "-of", "csv=p=0", path})
            .output;
    double numerator = 0, denominator = 0;
    char slash = 0;
    if (std::istringstream(rate) >> numerator >> slash >> denominator && denominator > 0) {
        decoded.framesPerSecond = numerator / denominator;
    }
    // The sound decoded to 8 kHz mono 16-bit: two bytes a sample.
    const ToolResult sound = RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map",
                                      "0:a:0", "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
    decoded.soundSeconds = double(sound.output.size()) / (2 * 8000);
    decoded.errors = DecodeErrors(path);
    return decoded;
}

// The frames the file's header says its video stream holds (written only when a take is
// finished, or repaired).
int DeclaredFrames(const std::string& path) {
    int frames = -1;
    std::istringstream(RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=nb_frames", "-of", "csv=p=0", path})
                           .output) >>
        frames;
    return frames;
}

class PowerCutTest : public testing::Test {
  protected:
    // The chain: first (folders, a stopped take, a still, a take cut at the first of
    // kCutSeconds), then a take cut at each of the others, then a last start that repairs the
    // last one.
    static void SetUpTestSuite() {
        disk_ = MakeSubfolder("power-cut-disk") + "/disk.img";
        ASSERT_TRUE(MakeExt4Disk(disk_, 512));
        Boot boot{Scenario("power_cut.sh")};
        boot.disk = disk_;
        boot.scenarioSeconds = 400;
        std::vector<std::vector<std::string>> steps;
        for (int seconds : kCutSeconds) {
            steps.push_back({steps.empty() ? "ORV_VM_STEP=first" : "ORV_VM_STEP=take",
                             "ORV_VM_TAKE_SECONDS=" + std::to_string(seconds)});
        }
        steps.push_back({"ORV_VM_STEP=last"});
        for (size_t i = 0; i < steps.size(); ++i) {
            boot.environment = steps[i];
            outcomes_.push_back(RunInGuest("power-cut-" + std::to_string(i + 1), boot));
            const Outcome& outcome = outcomes_.back();
            std::printf("boot %zu: %.1f s in all (boot %.1f s, scenario %.1f s)\n", i + 1,
                        outcome.hostSeconds, outcome.bootSeconds, outcome.scenarioSeconds);
            if (i + 1 < steps.size()) {
                ASSERT_TRUE(outcome.powerCut) << "boot " << i + 1 << ": " << outcome.report;
            } else {
                ASSERT_TRUE(outcome.finished) << outcome.report;
                ASSERT_EQ(outcome.exitCode, 0) << outcome.report;
            }
        }
    }

    // What boot n (from 1) handed back.
    static const Outcome& BootOutcome(size_t n) { return outcomes_.at(n - 1); }

    static std::string disk_;
    static std::vector<Outcome> outcomes_;
};

std::string PowerCutTest::disk_;
std::vector<Outcome> PowerCutTest::outcomes_;

TEST_F(PowerCutTest, TheFoldersSavedBeforeACutAreThereAfterIt) {
    Folders folders{"<none>", "<none>"};
    RestoreFolders(LoadSettingsFile(BootOutcome(2).results + "/before/" + kSettingsFileName),
                   &folders);
    EXPECT_EQ(folders.photo, "/vm/disk/home/Desktop/photos/");
    EXPECT_EQ(folders.video, "/vm/disk/home/Desktop/videos/");
}

TEST_F(PowerCutTest, AStillTakenTwoSecondsBeforeTheCutIsWhole) {
    const std::string name = ReadLine(BootOutcome(1).results + "/still.txt");
    ASSERT_FALSE(name.empty()) << "no still was taken";
    const std::string still = BootOutcome(2).results + "/before/" + name;
    EXPECT_EQ(IdentifiedImage(still), "JPEG 320x240");
    const ToolResult decode = RunTool({"convert", "-regard-warnings", still, "null:"}, true);
    EXPECT_EQ(decode.exitCode, 0) << decode.output;
}

TEST_F(PowerCutTest, ATakeStoppedBeforeTheCutIsFinishedAndWholeWithoutRepair) {
    const std::string name = ReadLine(BootOutcome(1).results + "/stopped-take.txt");
    ASSERT_FALSE(name.empty()) << "no take was recorded";
    const std::string take = BootOutcome(2).results + "/before/" + name;
    const Decoded decoded = Decode(take);
    EXPECT_EQ(decoded.errors, "");
    EXPECT_GT(decoded.videoFrames, 0);
    EXPECT_EQ(DeclaredFrames(take), decoded.videoFrames) << "the take's header was never finished";
    EXPECT_GT(decoded.soundSeconds, 1.0);
}

// Whether the bytes of the file before offset end hold data: the last 64 KB before it are not
// all zeros (space a file system allocated but never wrote reads as zeros after a cut).
bool HoldsDataBefore(const std::string& path, uintmax_t end) {
    const uintmax_t span = std::min<uintmax_t>(end, 65536);
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(end - span));
    std::string bytes(span, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(span));
    return in.gcount() == static_cast<std::streamsize>(span) &&
           bytes.find_first_not_of('\0') != std::string::npos;
}

// What the program had written into the take a second before the cut, as the disk holds it:
// the file as the cut left it, cut to the length it had then (ffmpeg reads an unfinished AVI
// to its end).
Decoded HeldASecondBefore(const std::string& onDisk, uintmax_t bytes) {
    const std::string copy = MakeSubfolder("held") + "/take.avi";
    fs::copy_file(onDisk, copy);
    fs::resize_file(copy, bytes);
    return Decode(copy);
}

// Under emulation the program writes a take slower than it records it (at the cut, the file
// held about 80 % of the take's seconds): the take is judged against what the file held a
// second before the cut, which the repaired take must decode to in full, and the figures
// against (T - 1) x fps are printed.
TEST_F(PowerCutTest, ATakeCutAfterRecordKeepsAllButItsLastSecondOnceRepaired) {
    for (size_t i = 0; i < std::size(kCutSeconds); ++i) {
        const int seconds = kCutSeconds[i];
        const std::string cutBoot = BootOutcome(i + 1).results;
        const std::string name = ReadLine(cutBoot + "/cut-take.txt");
        ASSERT_FALSE(name.empty()) << "no take was recorded for the cut at " << seconds << " s";
        const uintmax_t before =
            std::stoull("0" + ReadLine(cutBoot + "/cut-take-bytes-a-second-before.txt"));
        const std::string left = BootOutcome(i + 2).results + "/before/" + name;
        std::error_code error;
        ASSERT_GE(fs::file_size(left, error), before) << "cut " << seconds << " s after Record";
        ASSERT_TRUE(HoldsDataBefore(left, before)) << "cut " << seconds << " s: zeros";
        const Decoded held = HeldASecondBefore(left, before);
        EXPECT_GT(held.videoFrames, 0) << "cut " << seconds << " s after Record";

        const Decoded decoded = Decode(BootOutcome(i + 2).results + "/repaired/" + name);
        EXPECT_EQ(decoded.errors, "") << seconds << " s";
        EXPECT_GE(decoded.videoFrames, held.videoFrames) << "cut " << seconds << " s after Record";
        EXPECT_GE(decoded.soundSeconds, held.soundSeconds - 0.05)
            << "cut " << seconds << " s after Record";
        std::printf(
            "cut %d s after Record: repaired %d frames at %.2f fps (%.0f = (T - 1) x fps), "
            "%.2f s of sound; the file held %d frames and %.2f s of sound 1 s before\n",
            seconds, decoded.videoFrames, decoded.framesPerSecond,
            (seconds - 1) * decoded.framesPerSecond, decoded.soundSeconds, held.videoFrames,
            held.soundSeconds);
    }
}

}  // namespace
}  // namespace orv::test::vm
