// Build tool: writes the program's icon as PNG files for the desktop's icon theme.
//   orvanta_make_icons <folder> <icon name> <size>...
// writes <folder>/<size>x<size>/apps/<icon name>.png for each size (the hicolor layout). Exit
// code 0 when every file was written, 1 otherwise (with the reason on standard error).
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/desktop/program_icon_pixels.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLargestSize = 1024;

bool WriteIcon(const fs::path& folder, const std::string& name, int size) {
    std::vector<uint8_t> rgba = orv::desktop::DrawProgramIcon(size);
    cv::Mat picture(size, size, CV_8UC4, rgba.data());
    cv::Mat bgra;
    cv::cvtColor(picture, bgra, cv::COLOR_RGBA2BGRA);
    std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
    fs::path appsFolder = folder / sizeName / "apps";
    std::error_code error;
    fs::create_directories(appsFolder, error);
    fs::path file = appsFolder / (name + ".png");
    if (error || !cv::imwrite(file.string(), bgra)) {
        std::fprintf(stderr, "orvanta_make_icons: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: orvanta_make_icons <folder> <icon name> <size>...\n");
        return 1;
    }
    bool written = true;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        long size = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || size < 1 || size > kLargestSize) {
            std::fprintf(stderr, "orvanta_make_icons: bad size '%s'\n", argv[i]);
            return 1;
        }
        written = WriteIcon(argv[1], argv[2], static_cast<int>(size)) && written;
    }
    return written ? 0 : 1;
}
