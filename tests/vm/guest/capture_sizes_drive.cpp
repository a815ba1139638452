// In the guest: every "Capture Size" button pressed in turn on vivid's first camera, and what
// the driver then delivers, as the driver and GStreamer's own log of its buffers tell it. The
// drive only records; the host test (capture_sizes_test.cpp) judges the table it hands back.
//
// Per size one line in the file ORV_CAPTURE_TABLE names:
//   <label>|<fourcc>|<width>x<height>|<driver fps>|<set fps>|<delivered fps>|<frames>
// <fourcc> and the size are the driver's current format (v4l2-ctl --get-fmt-video), <set fps>
// the frame rate it was set to (--get-parm); <driver fps> is the rate at which the driver made
// frames (its sequence numbers over its timestamps) and <delivered fps> the rate at which the
// program took them (buffers dequeued over the same time): below the driver's rate when the
// program, or the emulated machine, falls behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/control_window.h"
#include "tests/support/media_check.h"
#include "tests/vm/guest/support/guest_devices.h"

namespace orv::test::vm {
namespace {

const std::string kCamera = "/dev/video0";
// How long each size is watched once its stream runs: a dozen frames at 1920 x 1080 and 5 fps.
constexpr Millis kWatched{5000};
// A capture-size change rebuilds the camera; under emulation that takes some seconds.
constexpr Millis kStreamLimit{60000};

// One buffer the program's camera took from the driver, from the log line
// "dequeued buffer ... seq:<n> ... used <bytes> ... ts <h>:<mm>:<ss.nnnnnnnnn>".
struct Dequeued {
    long sequence = 0;
    long bytes = 0;
    double seconds = 0;  // the driver's timestamp
};

std::vector<Dequeued> ReadDequeued(const std::string& logPath, std::streamoff from) {
    static const std::regex kLine(
        R"(dequeued buffer .* seq:(\d+) .* used (\d+),.* ts (\d+):(\d+):(\d+\.\d+),)");
    std::ifstream log(logPath);
    log.seekg(from);
    std::vector<Dequeued> buffers;
    std::string line;
    std::smatch match;
    while (std::getline(log, line)) {
        if (std::regex_search(line, match, kLine)) {
            buffers.push_back(
                {std::stol(match[1]), std::stol(match[2]),
                 std::stod(match[3]) * 3600 + std::stod(match[4]) * 60 + std::stod(match[5])});
        }
    }
    return buffers;
}

std::streamoff LogSize(const std::string& logPath) {
    std::ifstream log(logPath, std::ios::ate);
    return log ? static_cast<std::streamoff>(log.tellg()) : 0;
}

// The buffers of the stream that started after `from` (vivid counts each stream from 0).
std::vector<Dequeued> NewStream(const std::string& logPath, std::streamoff from) {
    std::vector<Dequeued> all = ReadDequeued(logPath, from);
    size_t start = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].sequence == 0) {
            start = i;
        }
    }
    return std::vector<Dequeued>(all.begin() + static_cast<long>(start), all.end());
}

std::string Rate(double framesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", framesPerSecond);
    return text;
}

TEST(VividCaptureSizesTest, EverySizeIsRecordedAsTheDriverDeliversIt) {
    const char* tablePath = std::getenv("ORV_CAPTURE_TABLE");
    ASSERT_NE(tablePath, nullptr);
    GuiSession session;
    const std::string logPath = session.Folder() + "/gst-v4l2.log";
    session.UseProgram(ORV_EXECUTABLE, {"GST_DEBUG=v4l2bufferpool:6", "GST_DEBUG_NO_COLOR=1",
                                        "GST_DEBUG_FILE=" + logPath});
    const WindowRect main = StartControlWindow(session, "");
    ASSERT_NE(main.id, 0u) << "no control window";
    ASSERT_NE(WaitForEmbeddedVideoWindow(session, main).id, 0u) << "no video window";
    ASSERT_TRUE(WaitUntil([&] { return !NewStream(logPath, 0).empty(); }, kStreamLimit))
        << "the program takes no frames from vivid";

    std::ofstream table(tablePath);
    for (const std::string& label : CaptureSizeLabels()) {
        const std::streamoff before = LogSize(logPath);
        const Point button = CaptureSizeButton(label);
        session.Click(main, button.x, button.y);
        std::vector<Dequeued> stream;
        ASSERT_TRUE(WaitUntil(
            [&] {
                stream = NewStream(logPath, before);
                return !stream.empty();
            },
            kStreamLimit))
            << "no new stream after \"" << label << "\"";
        std::this_thread::sleep_for(kWatched);
        stream = NewStream(logPath, before);
        const DriverFormat format = ReadDriverFormat(kCamera);
        ASSERT_GE(stream.size(), 3u) << "too few frames at \"" << label << "\"";
        // The first buffer waited for the pipeline to start; the rate is taken after it.
        const Dequeued& first = stream[1];
        const Dequeued& last = stream.back();
        const double span = last.seconds - first.seconds;
        ASSERT_GT(span, 0.0);
        const double driverRate = static_cast<double>(last.sequence - first.sequence) / span;
        const double deliveredRate = static_cast<double>(stream.size() - 2) / span;
        table << label << '|' << format.fourcc << '|' << format.size << '|' << Rate(driverRate)
              << '|' << format.fps << '|' << Rate(deliveredRate) << '|' << stream.size() - 1
              << '\n';
        table.flush();
        std::printf("%s: %s %s, driver %.1f fps (set %s), program took %.1f fps\n", label.c_str(),
                    format.fourcc.c_str(), format.size.c_str(), driverRate, format.fps.c_str(),
                    deliveredRate);
    }
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test::vm
