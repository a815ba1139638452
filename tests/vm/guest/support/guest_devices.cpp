/*
 * Runs v4l2-ctl and bash through RunTool and turns what they print into plain values, judges
 * pictures by sampling a few of their pixels, and puts files into the results folder. ControlValue
 * builds on V4l2Ctl, while ReadDriverFormat runs the tool itself and picks the fields out with
 * regular expressions. Both picture checks compare pixels through Near. Nothing here asserts or
 * keeps state between calls: results go back as values for the calling test to judge.
 */
#include "tests/vm/guest/support/guest_devices.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/support/media_check.h"

namespace orv::test::vm {
namespace {

// The channels are promoted to int before the subtraction, so a darker pixel gives a negative
// difference and does not wrap. A difference equal to the tolerance still passes.
bool Near(const cv::Vec3b& pixel, const cv::Vec3b& colour, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - colour[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

// Splits at whitespace only and knows no quoting, so an argument that itself holds a space cannot
// be passed through V4l2Ctl.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

}  // namespace

std::string ResultsFolder() {
    const char* folder = std::getenv("ORV_VM_RESULTS");
    return folder != nullptr ? folder : "/vm/results";
}

void HandBackPicture(const std::string& name, const cv::Mat& picture) {
    if (!picture.empty()) {
        cv::imwrite(ResultsFolder() + "/" + name + ".png", picture);
    }
}

bool HandBackFile(const std::string& path, const std::string& name) {
    // With an error_code a failed copy is reported as false instead of being thrown into the test.
    std::error_code error;
    std::filesystem::copy_file(path, ResultsFolder() + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

namespace {

// The first match's group in the text, or "".
std::string Find(const std::string& text, const std::string& pattern) {
    // The pattern needs a capture group, since group 1 is what is returned.
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
}

}  // namespace

DriverFormat ReadDriverFormat(const std::string& device) {
    const std::string text =
        RunTool({"v4l2-ctl", "-d", device, "--get-fmt-video", "--get-parm"}, true).output;
    const std::string width = Find(text, R"(Width/Height\s*:\s*(\d+)/\d+)");
    const std::string height = Find(text, R"(Width/Height\s*:\s*\d+/(\d+))");
    return {Find(text, R"(Pixel Format\s*:\s*'(\w+)')"), width + "x" + height,
            Find(text, R"(Frames per second:\s*([\d.]+))")};
}

bool EndsWithIndex(const std::string& path) {
    constexpr std::streamoff kTail = 8 << 20;  // 16 bytes a chunk: half a million chunks
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    // Opened at its end, the stream's position is the file's size; a file that cannot be opened
    // gives -1 and so counts as having no index.
    const std::streamoff size = stream.tellg();
    if (size <= 0) {
        return false;
    }
    stream.seekg(size > kTail ? size - kTail : 0);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), {});
    return bytes.find("idx1") != std::string::npos;
}

bool ShowsColourBars(const cv::Mat& picture) {
    // vivid's 75 % bars in BGR, left to right.
    static const cv::Vec3b kBars[8] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                                       {191, 0, 191},   {0, 0, 191},   {191, 0, 0},   {0, 0, 0}};
    if (picture.empty() || picture.type() != CV_8UC3) {
        return false;
    }
    const int y = picture.rows * 3 / 4;
    for (int bar = 0; bar < 8; ++bar) {
        // The middle of each bar, away from its blurred edges: at 640 pixels wide x is 40, 120 and
        // so on to 600.
        const int x = picture.cols * (2 * bar + 1) / 16;
        // Within 48, a channel of 191 accepts 143 to 239 and one of 0 accepts up to 48, so no
        // pixel can pass for two bars.
        if (!Near(picture.at<cv::Vec3b>(y, x), kBars[bar], 48)) {
            return false;
        }
    }
    return true;
}

bool ShowsSolid(const cv::Mat& picture, const cv::Vec3b& colour, int tolerance) {
    if (picture.empty() || picture.type() != CV_8UC3) {
        return false;
    }
    int near = 0;
    int looked = 0;
    for (int y = picture.rows / 8; y < picture.rows; y += picture.rows / 8) {
        for (int x = picture.cols / 8; x < picture.cols; x += picture.cols / 8) {
            near += Near(picture.at<cv::Vec3b>(y, x), colour, tolerance) ? 1 : 0;
            ++looked;
        }
    }
    // Nine tenths in whole numbers: a 640x480 picture gives 7 x 7 = 49 points, of which 45 must
    // match (450 >= 441).
    return near * 10 >= looked * 9;
}

std::string V4l2Ctl(const std::string& device, const std::string& arguments, bool* ok) {
    std::vector<std::string> command = {"v4l2-ctl", "-d", device};
    for (const std::string& word : Words(arguments)) {
        command.push_back(word);
    }
    const ToolResult result = RunTool(command, true);
    if (ok != nullptr) {
        *ok = result.exitCode == 0;
    }
    return result.output;
}

std::string ControlValue(const std::string& device, const std::string& control) {
    bool ok = false;
    const std::string text = V4l2Ctl(device, "-C " + control, &ok);  // "name: value"
    const size_t colon = text.find(": ");
    if (!ok || colon == std::string::npos) {
        return "";
    }
    // Skips the colon and the space, then trims the end: "brightness: 128\n" becomes "128".
    std::string value = text.substr(colon + 2);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

bool Shell(const std::string& commandLine) {
    const ToolResult result = RunTool({"/bin/bash", "-c", commandLine}, true);
    if (result.exitCode != 0) {
        std::printf("%s", result.output.c_str());
    }
    return result.exitCode == 0;
}

}  // namespace orv::test::vm
