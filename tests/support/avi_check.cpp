#include "tests/support/avi_check.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <sys/wait.h>

namespace orv::test {
namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs command through the shell; its standard output, and its exit status in *status.
std::string Run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    const int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

double NumberOr(const std::string& text, double fallback) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() ? value : fallback;
}

}  // namespace

int AviFacts::Count(const std::string& codecType) const {
    int count = 0;
    for (const AviStream& stream : streams) {
        count += stream.codecType == codecType;
    }
    return count;
}

const AviStream* AviFacts::First(const std::string& codecType) const {
    for (const AviStream& stream : streams) {
        if (stream.codecType == codecType) {
            return &stream;
        }
    }
    return nullptr;
}

AviFacts ProbeAvi(const std::string& path) {
    int status = 0;
    const std::string output =
        Run("ffprobe -v error -count_packets -show_entries "
            "format=format_name:stream=codec_type,codec_name,width,height,duration,nb_read_packets "
            "-of default=noprint_wrappers=1 " +
                Quoted(path) + " 2>/dev/null",
            &status);
    AviFacts facts;
    facts.readable = status == 0;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "codec_name") {  // the first entry of each stream
            facts.streams.emplace_back();
            facts.streams.back().codecName = value;
        } else if (key == "format_name") {
            facts.formatName = value;
        } else if (facts.streams.empty()) {
            continue;
        } else if (key == "codec_type") {
            facts.streams.back().codecType = value;
        } else if (key == "width") {
            facts.streams.back().width = static_cast<int>(NumberOr(value, 0));
        } else if (key == "height") {
            facts.streams.back().height = static_cast<int>(NumberOr(value, 0));
        } else if (key == "duration") {
            facts.streams.back().duration = NumberOr(value, 0);
        } else if (key == "nb_read_packets") {
            facts.streams.back().packets = static_cast<long>(NumberOr(value, 0));
        }
    }
    return facts;
}

std::string DecodeErrors(const std::string& path) {
    int status = 0;
    std::string errors =
        Run("ffmpeg -nostdin -v error -i " + Quoted(path) + " -f null - 2>&1", &status);
    if (status != 0 && errors.empty()) {
        errors = "ffmpeg exited with " + std::to_string(status);
    }
    return errors;
}

FirstAndLast DecodeFirstAndLastFrame(const std::string& path, int width, int height) {
    FirstAndLast result;
    const std::string command = "ffmpeg -nostdin -v error -i " + Quoted(path) +
                                " -map 0:v:0 -f rawvideo -pix_fmt bgr24 - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr || width <= 0 || height <= 0) {
        if (pipe != nullptr) {
            pclose(pipe);
        }
        return result;
    }
    cv::Mat frame(height, width, CV_8UC3);
    const size_t bytes = frame.total() * frame.elemSize();
    while (fread(frame.data, 1, bytes, pipe) == bytes) {
        if (result.frames++ == 0) {
            result.first = frame.clone();
        }
        frame.copyTo(result.last);
    }
    pclose(pipe);
    return result;
}

int StampPixels(const cv::Mat& picture, const cv::Rect& area) {
    const cv::Rect clipped = area & cv::Rect(0, 0, picture.cols, picture.rows);
    int count = 0;
    for (int y = clipped.y; y < clipped.y + clipped.height; ++y) {
        for (int x = clipped.x; x < clipped.x + clipped.width; ++x) {
            const cv::Vec3b& p = picture.at<cv::Vec3b>(y, x);
            count += p[2] > 180 && p[0] + p[1] >= 12;
        }
    }
    return count;
}

}  // namespace orv::test
