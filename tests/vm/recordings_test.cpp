// Recordings from real drivers: vivid's camera (S-Video input, 25 fps) and the loopback sound
// card with a tone played into it, two clocks that nothing ties together. The guest records
// (guest/recordings_drive.cpp); this judges each file with ffprobe and full ffmpeg decodes: it
// decodes whole, holds the take's length of picture at the driver's rate, its sound is as long
// as its picture within a frame, and the sound is the tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/avi_fixtures.h"
#include "tests/support/media_check.h"
#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

constexpr double kToneHz = 440;

struct TakeFormat {
    std::string fourcc;
    int width = 0;
    int height = 0;
    double fps = 0;
};

// takes.txt: "<file>|<fourcc>|<width>x<height>|<fps>" per take.
std::map<std::string, TakeFormat> ReadTakes(const std::string& path) {
    std::map<std::string, TakeFormat> takes;
    for (const std::vector<std::string>& fields : ReadTableRows(path, 4)) {
        TakeFormat format;
        format.fourcc = fields[1];
        std::sscanf(fields[2].c_str(), "%dx%d", &format.width, &format.height);
        format.fps = std::atof(fields[3].c_str());
        takes[fields[0]] = format;
    }
    return takes;
}

// How many decoded pictures differ from the one before them (the first counts): the pictures
// the camera delivered and the file kept, where repeats stand for frames that did not come.
int ChangingPictures(const std::string& path) {
    const ToolResult hashes = RunTool(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    std::stringstream lines(hashes.output);
    std::string line;
    std::string previous;
    int changes = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string hash = line.substr(line.find_last_of(", ") + 1);
        changes += hash != previous ? 1 : 0;
        previous = hash;
    }
    return changes;
}

// The frequency of the decoded sound (mono, 48 kHz) after its first second, from its upward
// zero crossings (with a little hysteresis against noise); 0 when it is silent.
double ToneFrequency(const std::string& path) {
    constexpr int kRate = 48000;
    constexpr int kHysteresis = 500;  // of 32767
    const ToolResult pcm =
        RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1",
                 "-ar", std::to_string(kRate), "-f", "s16le", "-acodec", "pcm_s16le", "-"});
    const size_t samples = pcm.output.size() / 2;
    if (pcm.exitCode != 0 || samples < 2 * kRate) {
        return 0;
    }
    int crossings = 0;
    bool below = false;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = kRate; i < samples; ++i) {
        const auto low = static_cast<unsigned char>(pcm.output[2 * i]);
        const auto high = static_cast<unsigned char>(pcm.output[2 * i + 1]);
        const auto value = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
        if (value < -kHysteresis) {
            below = true;
        } else if (below && value > kHysteresis) {
            below = false;
            first = crossings == 0 ? i : first;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(kRate) / double(last - first) : 0;
}

struct Expected {
    const char* name;
    double shortestSeconds;  // of sound: the take's length less the start under emulation
    double longestSeconds;   // ... and more the stop under emulation
    // Whether the emulated machine keeps up with the camera at this size for this long: only
    // then the picture is held to the sound's length. Where it falls behind, the encoder works
    // through the repeats that stand for the frames it missed, falls further behind, and at
    // the stop the picture ends that far before the sound (printed: 640 x 480 at 25 fps
    // 3.2 s behind after 13.7 s, 320 x 240 at 25 fps 1.0 s after five minutes, the host busy).
    bool keepsUp;
};

const Expected kExpected[] = {
    {"take-300K.avi", 4, 20, false},  // the machine behind: the take starts seconds late
    {"take-100K.avi", 9, 20, true},
    {"take-5-minutes.avi", 295, 315, false},
};

TEST(VmRecordingsTest, TakesFromACameraAndASoundCardKeepTheirLengthAndTheirSound) {
    Boot boot{Scenario("recordings.sh")};
    boot.environment = {"ORV_TONE_HZ=" + std::to_string(int(kToneHz))};
    boot.scenarioSeconds = 720;
    const Outcome outcome = RunInGuest("recordings", boot);
    ASSERT_TRUE(outcome.finished) << outcome.report;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.report;
    std::printf("boot %.1f s, scenario %.1f s, whole %.1f s\n", outcome.bootSeconds,
                outcome.scenarioSeconds, outcome.hostSeconds);
    const std::map<std::string, TakeFormat> takes = ReadTakes(outcome.results + "/takes.txt");
    for (const Expected& expected : kExpected) {
        SCOPED_TRACE(expected.name);
        const auto take = takes.find(expected.name);
        ASSERT_NE(take, takes.end()) << "not recorded";
        const TakeFormat& format = take->second;
        const std::string path = outcome.results + "/" + expected.name;
        const AviCheck check = CheckAvi(path);
        ASSERT_TRUE(check.probed);
        EXPECT_TRUE(check.decodedCleanly) << check.decodeErrors;
        EXPECT_EQ(check.videoStreams, 1);
        EXPECT_EQ(check.audioStreams, 1);
        EXPECT_EQ(check.width, format.width);
        EXPECT_EQ(check.height, format.height);

        const Decoded decoded = DecodeAll(path);
        ASSERT_GT(decoded.pictureSeconds, 0);
        const double fileFps = double(decoded.videoFrames) / decoded.pictureSeconds;
        EXPECT_NEAR(fileFps, format.fps, 0.01) << "the file's rate is not the driver's";
        // The sound runs on the sound card's clock, placed on the recording's: it measures the
        // take, and the picture holds that length at the driver's rate.
        const double sound = decoded.SoundSeconds();
        EXPECT_GT(sound, expected.shortestSeconds);
        EXPECT_LT(sound, expected.longestSeconds);
        const double picture = double(decoded.videoFrames) / format.fps;
        if (expected.keepsUp) {
            EXPECT_NEAR(double(decoded.videoFrames), sound * format.fps, 0.05 * sound * format.fps);
            // The picture ends with the last frame's time, the sound at the stop: a frame
            // apart at most (and a millisecond for the rounding of the sound's length).
            EXPECT_NEAR(sound, picture, 1 / format.fps + 0.001) << "sound and picture part";
        }
        EXPECT_NEAR(ToneFrequency(path), kToneHz, 2.0) << "the sound is not the tone";
        const int changing = ChangingPictures(path);
        std::printf(
            "%s: %s %dx%d at %.1f fps: %ld pictures (%.2f s), %d of them new (%.0f %%); "
            "sound %.3f s, %.3f s longer than the picture\n",
            expected.name, format.fourcc.c_str(), format.width, format.height, format.fps,
            decoded.videoFrames, decoded.pictureSeconds, changing,
            100.0 * changing / std::max(1L, decoded.videoFrames), sound, sound - picture);
        // Under emulation the machine misses frames of the camera now and then; the file repeats
        // a picture for each. Where it keeps up, most must be the camera's own.
        if (expected.keepsUp) {
            EXPECT_GT(changing, decoded.videoFrames / 2)
                << "the camera's frames did not reach the file";
        } else {
            EXPECT_GT(changing, 1) << "the camera's frames did not reach the file";
        }
    }
}

}  // namespace
}  // namespace orv::test::vm
