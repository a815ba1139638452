// In the guest: takes from vivid's camera and the loopback card (scenarios/recordings.sh plays a
// tone into it), at two capture sizes and one of five minutes, each stopped with Record. The
// files go to the results folder for the host to judge; the driver's format of each take goes
// into takes.txt beside them, one line "<file>|<fourcc>|<width>x<height>|<fps>".
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/control_window.h"
#include "tests/support/recordings.h"
#include "tests/vm/guest/support/guest_devices.h"

namespace orv::test::vm {
namespace {

namespace fs = std::filesystem;

struct Take {
    const char* size;  // the capture size's button
    Millis length;
    const char* name;  // as the host gets it
};

const Take kTakes[] = {
    {"300K", Millis(12000), "take-300K.avi"},
    {"100K", Millis(12000), "take-100K.avi"},
    {"100K", Millis(300000), "take-5-minutes.avi"},
};

// A capture-size change rebuilds the camera; under emulation that takes some seconds.
constexpr Millis kStreamLimit{60000};

TEST(VividRecordingsTest, TakesAtTwoSizesAndAFiveMinuteOneAreStoppedWithRecord) {
    GuiSession session;
    const WindowRect main = StartControlWindow(session, "");
    ASSERT_NE(main.id, 0u) << "no control window";
    const WindowRect video = WaitForEmbeddedVideoWindow(session, main);
    ASSERT_NE(video.id, 0u) << "no video window";
    std::ofstream table(ResultsFolder() + "/takes.txt");
    for (const Take& take : kTakes) {
        SCOPED_TRACE(take.name);
        const Point size = CaptureSizeButton(take.size);
        session.Click(main, size.x, size.y);
        ASSERT_TRUE(
            WaitUntil([&] { return ShowsColourBars(session.Screenshot(video)); }, kStreamLimit))
            << "no picture of vivid";
        const std::vector<fs::path> before = Videos(session);
        session.Click(main, kRecordButton.x, kRecordButton.y);
        const fs::path file = WaitForRecordingFile(session, before);
        ASSERT_FALSE(file.empty()) << "no recording";
        const DriverFormat format = ReadDriverFormat("/dev/video0");
        std::this_thread::sleep_for(take.length);
        session.Click(main, kRecordButton.x, kRecordButton.y);
        EXPECT_TRUE(WaitUntil([&] { return EndsWithIndex(file.string()); }, kStreamLimit))
            << "not completed";
        EXPECT_TRUE(HandBackFile(file.string(), take.name));
        table << take.name << '|' << format.fourcc << '|' << format.size << '|' << format.fps
              << '\n'
              << std::flush;
        std::printf("%s: %s %s %s fps\n", take.name, format.fourcc.c_str(), format.size.c_str(),
                    format.fps.c_str());
    }
    ASSERT_TRUE(session.SendSignal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0)) << "SIGTERM unanswered";
}

}  // namespace
}  // namespace orv::test::vm
