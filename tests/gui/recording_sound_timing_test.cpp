// Recordings from microphones whose timing is not the computer's, as real ones: a clock that
// runs fast or slow, a source that stops for a while and goes on, one that hands its sound over
// in batches, and a real PulseAudio monitor of a sink that plays nothing. Every second of the
// take is in the file: every frame of the picture, sound as long as the picture, and a sound
// that reached the microphone at a time lies at that time in the file (ffprobe and ffmpeg
// decode the files).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/avi_check.h"
#include "tests/support/avi_fixtures.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"
#include "tests/support/pulse_server.h"
#include "tests/support/recordings.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kCamera = "camera:Orvanta Test Camera=YUY2:640x480,YUY2:320x240";
constexpr double kFramesPerSecond = 30;
constexpr double kFrameSeconds = 1 / kFramesPerSecond;
// The click the test microphones hear, 10 s after they start, and how loud it is against their
// quiet sine (a twentieth of full scale).
constexpr double kClickSeconds = 10;
constexpr double kClickLevel = 0.3;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// One take: from the press of "Record" to the press of "Stop record", its file, and the times
// between which its length lies (from when the file began to grow, and from the press).
struct Take {
    fs::path file;
    double shortest = 0;
    double longest = 0;
};

Take RecordFor(GuiSession& session, const LiveWindows& live, std::chrono::seconds length) {
    Take take;
    const auto pressed = Clock::now();
    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    take.file = WaitForRecordingFile(session);
    if (take.file.empty()) {
        return take;
    }
    const auto begun = Clock::now();
    std::this_thread::sleep_for(length);
    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    const auto ended = Clock::now();
    take.shortest = Seconds(ended - begun);
    take.longest = Seconds(ended - pressed);
    return take;
}

// Every frame of the take's length is in the file (within 1 %) and the sound lasts as long as
// the picture (within a frame).
void ExpectWholeTake(const Take& take) {
    const AviCheck check = CheckAvi(take.file.string());
    EXPECT_TRUE(check.decodedCleanly) << check.decodeErrors;
    EXPECT_EQ(check.videoStreams, 1);
    EXPECT_EQ(check.audioStreams, 1);
    const Decoded decoded = DecodeAll(take.file.string());
    ASSERT_TRUE(decoded.readable);
    const double pictureSeconds = decoded.videoFrames / kFramesPerSecond;
    EXPECT_GE(decoded.videoFrames, 0.99 * take.shortest * kFramesPerSecond)
        << "a take of " << take.shortest << " to " << take.longest << " s";
    EXPECT_LE(decoded.videoFrames, 1.01 * take.longest * kFramesPerSecond)
        << "a take of " << take.shortest << " to " << take.longest << " s";
    EXPECT_NEAR(decoded.SoundSeconds(), pictureSeconds, kFrameSeconds) << "sound vs picture";
}

struct MicrophoneCase {
    const char* what;
    const char* microphone;  // a test device item (tests/fixtures/testdevices/README.md)
    int seconds;             // the take's length: a clock 0.2 % off parts by a frame in 17 s
};

const MicrophoneCase kMicrophones[] = {
    {"a clock 0.2 % fast", "microphone(clock-ppm=2000,click-at=10000):Fast Clock Microphone", 40},
    {"a clock 0.2 % slow", "microphone(clock-ppm=-2000,click-at=10000):Slow Clock Microphone", 40},
    {"a stop of 2 s in the middle",
     "microphone(stall-at=4000,stall-for=2000,click-at=10000):Stalling Microphone", 14},
    {"sound 200 ms at a time", "microphone(burst=200,click-at=10000):Batching Microphone", 14},
};

TEST(RecordingSoundTimingTest, EveryMicrophoneGivesTheWholeTakeWithItsSoundInPlace) {
    for (const MicrophoneCase& c : kMicrophones) {
        SCOPED_TRACE(c.what);
        GuiSession session;
        LiveWindows live = StartWithLivePicture(session, std::string(kCamera) + ";" + c.microphone);
        ASSERT_NE(live.video.id, 0u) << "no live test picture";
        const Take take = RecordFor(session, live, std::chrono::seconds(c.seconds));
        ASSERT_FALSE(take.file.empty()) << "no recording file";
        EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
        ExpectWholeTake(take);
        EXPECT_NEAR(FirstLoudSoundSeconds(take.file.string(), kClickLevel), kClickSeconds,
                    kFrameSeconds)
            << "the click";
    }
}

// The monitor of a PulseAudio sink that plays nothing delivers no sound while nothing plays;
// the picture goes on all the same.
TEST(RecordingSoundTimingTest, AnIdlePulseAudioMonitorGivesTheWholePicture) {
    GuiSession session;
    PulseServer pulse(session.Folder());
    ASSERT_TRUE(pulse.WaitUntilReady()) << "no PulseAudio daemon";
    session.UseProgram(ORV_EXECUTABLE, pulse.ProgramEnvironment());
    LiveWindows live = StartWithLivePicture(session, kCamera);
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const Take take = RecordFor(session, live, std::chrono::seconds(5));
    ASSERT_FALSE(take.file.empty()) << "no recording file";
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
    ExpectWholeTake(take);
}

}  // namespace
}  // namespace orv::test
