// In the guest: each "Capture Size" button against vivid's own format list (16:9 and 4:3
// sizes, frame-rate lists up to 60 fps). What the driver was made to deliver is read back with
// v4l2-ctl from a second handle on the device while the program streams; the table goes to
// the results folder (capture-sizes.txt).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/control_window.h"
#include "tests/vm/guest/support/guest_devices.h"

namespace orv::test::vm {
namespace {

constexpr const char* kCamera = "/dev/video0";

struct Delivered {
    std::string size;    // "640x480"
    std::string fourcc;  // "YUYV"
    double fps = 0;
};

// What --get-fmt-video --get-parm says: "Width/Height      : 640/480", "Pixel Format      :
// 'YUYV' ...", "Frames per second: 25.000 (25/1)".
Delivered ReadDelivered() {
    std::istringstream text(V4l2Ctl(kCamera, "--get-fmt-video --get-parm"));
    Delivered delivered;
    for (std::string line; std::getline(text, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (line.find("Width/Height") != std::string::npos) {
            delivered.size = value.replace(value.find('/'), 1, "x");
        } else if (line.find("Pixel Format") != std::string::npos && value.size() > 5) {
            delivered.fourcc = value.substr(1, 4);
        } else if (line.find("Frames per second") != std::string::npos) {
            delivered.fps = std::stod(value);
        }
    }
    return delivered;
}

// The highest frame rate vivid lists for each size of the format, "640x480" -> 25.
std::map<std::string, double> HighestRates(const std::string& fourcc) {
    std::istringstream text(V4l2Ctl(kCamera, "--list-formats-ext"));
    std::map<std::string, double> highest;
    bool inFormat = false;
    std::string size;
    for (std::string line; std::getline(text, line);) {
        if (line.find("]: '") != std::string::npos) {
            inFormat = line.find("'" + fourcc + "'") != std::string::npos;
        } else if (inFormat && line.find("Size: Discrete ") != std::string::npos) {
            size = line.substr(line.find("Discrete ") + 9);
        } else if (inFormat && line.find("fps)") != std::string::npos) {
            const double fps = std::stod(line.substr(line.rfind('(') + 1));
            highest[size] = std::max(highest[size], fps);
        }
    }
    return highest;
}

// The capture size each button asks the camera for.
const std::map<std::string, std::pair<int, int>> kCaptureSizes = {
    {"100K", {320, 240}},     {"300K", {640, 480}},     {"480K", {800, 600}},
    {"1.3 MP", {1280, 960}},  {"2.0 MP", {1600, 1200}}, {"3.0 MP", {2048, 1536}},
    {"4.0 MP", {2048, 1536}}, {"5.0 MP", {2048, 1536}}, {"6.0 MP", {2048, 1536}},
    {"8.0 MP", {2048, 1536}}};

// What the camera should deliver for a wanted size: that size when offered, else the largest
// offered size within it, else the smallest offered size.
std::string ExpectedSize(const std::map<std::string, double>& offered, int width, int height) {
    std::string within;
    std::string smallest;
    long withinArea = -1;
    long smallestArea = -1;
    for (const auto& [size, rate] : offered) {
        int w = 0;
        int h = 0;
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2) {
            continue;
        }
        const long area = long(w) * h;
        if (w <= width && h <= height && area > withinArea) {
            within = size;
            withinArea = area;
        }
        if (smallestArea < 0 || area < smallestArea) {
            smallest = size;
            smallestArea = area;
        }
    }
    return within.empty() ? smallest : within;
}

TEST(VividSizesTest, EachCaptureSizeDeliversTheFittingOfferedSizeAtItsHighestRate) {
    GuiSession session;
    const WindowRect main = StartControlWindow(session, "");
    ASSERT_NE(main.id, 0u) << "no control window";
    const WindowRect video = WaitForEmbeddedVideoWindow(session, main);
    ASSERT_NE(video.id, 0u) << "no video window";
    ASSERT_TRUE(
        WaitUntil([&] { return ShowsColourBars(session.Screenshot(video)); }, kWindowLimit));
    const Delivered start = ReadDelivered();
    const std::map<std::string, double> offered = HighestRates(start.fourcc);
    std::ofstream table(ResultsFolder() + "/capture-sizes.txt");
    table << "start: " << start.size << " " << start.fourcc << " " << start.fps << "\n";
    for (const std::string& label : CaptureSizeLabels()) {
        SCOPED_TRACE(label);
        const Point button = CaptureSizeButton(label);
        session.Click(main, button.x, button.y);
        std::this_thread::sleep_for(Millis(1500));
        EXPECT_TRUE(
            WaitUntil([&] { return ShowsColourBars(session.Screenshot(video)); }, kWindowLimit))
            << "no picture";
        const Delivered now = ReadDelivered();
        const double highest = HighestRates(now.fourcc)[now.size];
        table << label << ": " << now.size << " " << now.fourcc << " " << now.fps
              << " (highest offered " << highest << ")\n";
        std::printf("%s -> %s %s %.1f fps (highest offered %.1f)\n", label.c_str(),
                    now.size.c_str(), now.fourcc.c_str(), now.fps, highest);
        const auto [width, height] = kCaptureSizes.at(label);
        EXPECT_EQ(now.size, ExpectedSize(offered, width, height));
        EXPECT_EQ(now.fourcc, start.fourcc);
        EXPECT_DOUBLE_EQ(now.fps, highest) << "not the highest rate the size offers";
    }
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test::vm
