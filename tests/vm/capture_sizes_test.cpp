// The ten capture sizes against a real driver's own format list: vivid's webcam input offers
// 16:9 and 4:3 sizes, each with a frame-rate list of its own. Each button must make the driver
// deliver the largest offered size within the capture size (on this list the widest and the
// tallest offer within it are one size), in its first format, at the highest rate that size
// offers. vivid's S-Video input scales to any size, as analogue capture cards do: there each
// button gets its own size. One boot; the guest records (guest/capture_sizes_drive.cpp), this
// judges.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/vm/support/virtual_machine.h"

namespace orv::test::vm {
namespace {

struct Delivered {
    std::string fourcc;
    std::string size;
    double driverFps = 0;
    double setFps = 0;
    double programFps = 0;
    int frames = 0;
};

// capture-sizes.txt: "<label>|<fourcc>|<size>|<driver fps>|<set fps>|<program fps>|<frames>".
std::map<std::string, Delivered> ReadTable(const std::string& path) {
    std::map<std::string, Delivered> table;
    for (const std::vector<std::string>& fields : ReadTableRows(path, 7)) {
        table[fields[0]] = {fields[1],
                            fields[2],
                            std::stod(fields[3]),
                            std::stod(fields[4]),
                            std::stod(fields[5]),
                            std::stoi(fields[6])};
    }
    return table;
}

struct Expected {
    const char* label;
    const char* size;
    double fps;  // the highest rate vivid offers at that size
};

// vivid's webcam input: 320x180 up to 60 fps, 640x360 up to 40, 640x480 up to 25, 1280x720 up
// to 12.5, 1920x1080 up to 5, 3840x2160 up to 2; every format (YUYV first) at every size.
constexpr Expected kOnTheWebcamInput[] = {
    {"100K", "320x180", 60},       // 320 x 240: only 320x180 fits
    {"300K", "640x480", 25},       // offered as it is
    {"480K", "640x480", 25},       // 800 x 600: 640x480 is the widest and the tallest within
    {"1.3 MP", "1280x720", 12.5},  // 1280 x 960
    {"2.0 MP", "1280x720", 12.5},  // 1600 x 1200: 1920x1080 is too wide
    {"3.0 MP", "1920x1080", 5},    // 2048 x 1536 for this and the four below
    {"4.0 MP", "1920x1080", 5},   {"5.0 MP", "1920x1080", 5},
    {"6.0 MP", "1920x1080", 5},   {"8.0 MP", "1920x1080", 5},
};

// vivid's S-Video input scales to any size: every capture size comes as it is, at 25 fps.
constexpr Expected kOnTheScalingInput[] = {
    {"100K", "320x240", 25},     {"300K", "640x480", 25},     {"480K", "800x600", 25},
    {"1.3 MP", "1280x960", 25},  {"2.0 MP", "1600x1200", 25}, {"3.0 MP", "2048x1536", 25},
    {"4.0 MP", "2048x1536", 25}, {"5.0 MP", "2048x1536", 25}, {"6.0 MP", "2048x1536", 25},
    {"8.0 MP", "2048x1536", 25},
};

// One boot for both inputs (scenarios/capture_sizes.sh runs the program on each in turn).
class VmCaptureSizes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Boot boot{Scenario("capture_sizes.sh")};
        boot.scenarioSeconds = 600;
        outcome_ = new Outcome(RunInGuest("capture-sizes", boot));
        std::printf("boot %.1f s, scenario %.1f s, whole %.1f s\n", outcome_->bootSeconds,
                    outcome_->scenarioSeconds, outcome_->hostSeconds);
    }
    static void TearDownTestSuite() {
        delete outcome_;
        outcome_ = nullptr;
    }

    // Judges the table the guest recorded on one input against what it should be.
    template <size_t N>
    void Judge(const std::string& input, const Expected (&expectedRows)[N]) {
        ASSERT_TRUE(outcome_->finished) << outcome_->report;
        const std::map<std::string, Delivered> table =
            ReadTable(outcome_->results + "/capture-sizes-" + input + ".txt");
        for (const Expected& expected : expectedRows) {
            SCOPED_TRACE(input + " " + expected.label);
            const auto row = table.find(expected.label);
            ASSERT_NE(row, table.end()) << "not recorded: " << outcome_->report;
            const Delivered& delivered = row->second;
            std::printf("%-8s %-7s %s %-9s set %5.1f fps, driver made %5.1f, program took %5.1f\n",
                        input.c_str(), expected.label, delivered.fourcc.c_str(),
                        delivered.size.c_str(), delivered.setFps, delivered.driverFps,
                        delivered.programFps);
            EXPECT_EQ(delivered.fourcc, "YUYV");
            EXPECT_EQ(delivered.size, expected.size);
            EXPECT_NEAR(delivered.setFps, expected.fps, 0.01);
            EXPECT_NEAR(delivered.driverFps, expected.fps, expected.fps * 0.05);
            // The emulated machine does not keep up: of what vivid makes it takes 70 % or
            // more at 320 x 180 on a quiet host, 7 % at 2048 x 1536 and 25 fps on a loaded
            // one. What holds whatever the load: the picture keeps coming.
            EXPECT_GE(delivered.programFps, 1.0);
        }
    }

    static Outcome* outcome_;
};

Outcome* VmCaptureSizes::outcome_ = nullptr;

TEST_F(VmCaptureSizes, OnTheWebcamInputEachSizeDeliversTheLargestOfferedWithinAtItsHighestRate) {
    EXPECT_EQ(outcome_->exitCode, 0) << outcome_->report;
    Judge("webcam", kOnTheWebcamInput);
}

TEST_F(VmCaptureSizes, OnAScalingInputEachSizeDeliversItself) {
    Judge("s-video", kOnTheScalingInput);
}

}  // namespace
}  // namespace orv::test::vm
