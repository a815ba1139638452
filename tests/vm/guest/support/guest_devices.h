// What the drives in the guest know of its real devices: vivid's pictures as the program shows
// them, vivid's controls through v4l2-ctl, modules loaded and removed.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "tests/support/gui_session.h"

namespace orv::test::vm {

// The guest's results folder (ORV_VM_RESULTS), where files for the host go.
std::string ResultsFolder();

// Writes picture into the results folder as name.png (for the host and for people).
void HandBackPicture(const std::string& name, const cv::Mat& picture);

// Copies a file into the results folder under name; false when it could not.
bool HandBackFile(const std::string& path, const std::string& name);

// Whether the AVI file ends with its index (its last megabytes hold "idx1"), as a completed
// recording does.
bool EndsWithIndex(const std::string& path);

// True when the picture (any size, top row first) shows vivid's "75% Colorbar" pattern: white,
// yellow, cyan, green, magenta, red, blue and black bars from left to right, looked at in its
// lower half, below vivid's text.
bool ShowsColourBars(const cv::Mat& picture);

// True when most of the picture is the one colour (BGR) within tolerance.
bool ShowsSolid(const cv::Mat& picture, const cv::Vec3b& colour, int tolerance = 40);

// Runs `v4l2-ctl -d device args...` split at spaces; its output with errors; exit code in ok.
std::string V4l2Ctl(const std::string& device, const std::string& arguments, bool* ok = nullptr);

// The driver's current format as v4l2-ctl reads it back: "YUYV", "640x480", "25.000" (each ""
// when it cannot be read).
struct DriverFormat {
    std::string fourcc;
    std::string size;
    std::string fps;
};
DriverFormat ReadDriverFormat(const std::string& device);

// The current value of one of the device's controls as v4l2-ctl reads it back ("" on failure).
std::string ControlValue(const std::string& device, const std::string& control);

// Runs a command line in the guest's shell (bash -c); true when it exited 0. A failing one's
// output goes to standard output (the scenario's log).
bool Shell(const std::string& commandLine);

}  // namespace orv::test::vm
