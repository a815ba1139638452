/*
 * Runs ffprobe and ffmpeg on a file and turns their text or raw output into values a test can
 * compare. The probing functions read either key=value lines or comma-separated packet lines, and
 * a field without a number falls back to a default instead of failing. Decoded pictures travel as
 * one string of raw BGR bytes, from which a single picture is cut by size alone, so the caller has
 * to know the width and height beforehand. Nothing is kept between calls: each one starts its
 * tools afresh.
 */
#include "tests/support/avi_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "tests/support/media_check.h"

namespace orv::test {
namespace {

// strtod leaves end at the start of the text when it finds no number, so "N/A" or an empty field
// gives the fallback. Text after a number is ignored: "12abc" gives 12.
double NumberOr(const std::string& text, double fallback) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() ? value : fallback;
}

// The last whole width x height BGR picture in raw output; empty when there is none.
cv::Mat LastPicture(const std::string& raw, int width, int height) {
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    // This has to come before the division below: a width or height of 0 makes bytes 0.
    if (width <= 0 || height <= 0 || raw.size() < bytes) {
        return {};
    }
    // Rounds down to whole pictures and steps back one. For 2 x 2 pictures of 12 bytes, 30 bytes
    // of output hold two, so last is 12 and the 6 odd bytes at the end are ignored.
    const size_t last = (raw.size() / bytes - 1) * bytes;
    cv::Mat picture(height, width, CV_8UC3);
    // A newly allocated Mat has no gaps between its rows, so one copy fills it.
    std::memcpy(picture.data, raw.data() + last, bytes);
    return picture;
}

// Decoded pictures of the first video stream as raw BGR, from the start or from the last
// second on.
std::string RawPictures(const std::string& path, bool firstOnly) {
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error"};
    if (!firstOnly) {
        // ffmpeg applies -sseof to the input named after it, so it must stand before -i.
        command.insert(command.end(), {"-sseof", "-1"});
    }
    command.insert(command.end(), {"-i", path, "-map", "0:v:0"});
    if (firstOnly) {
        // With a single picture in the output, the last whole picture that LastPicture picks is
        // also the first.
        command.insert(command.end(), {"-frames:v", "1"});
    }
    command.insert(command.end(), {"-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    return RunTool(command).output;
}

}  // namespace

int AviFacts::Count(const std::string& codecType) const {
    int count = 0;
    for (const AviStream& stream : streams) {
        count += stream.codecType == codecType;
    }
    return count;
}

// The pointer leads into streams: it is valid only while this AviFacts lives and its streams are
// not changed. Null when no stream has the type.
const AviStream* AviFacts::First(const std::string& codecType) const {
    for (const AviStream& stream : streams) {
        if (stream.codecType == codecType) {
            return &stream;
        }
    }
    return nullptr;
}

AviFacts ProbeAvi(const std::string& path) {
    const ToolResult result = RunTool(
        {"ffprobe", "-v", "error", "-count_packets", "-show_entries",
         "format=format_name:stream=codec_type,codec_name,width,height,duration,nb_read_packets",
         "-of", "default=noprint_wrappers=1", path});
    AviFacts facts;
    facts.readable = result.exitCode == 0;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "codec_name") {  // the first entry of each stream
            // ffprobe prints the fields in its own order, not in the order of the request, with
            // codec_name ahead of the stream's other fields. A new entry opened here therefore
            // receives all the lines up to the next codec_name.
            facts.streams.emplace_back();
            facts.streams.back().codecName = value;
        } else if (key == "format_name") {
            facts.formatName = value;
        } else if (facts.streams.empty()) {
            // Without an open entry, back() below would be undefined, so stream fields that come
            // too early are dropped.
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

DecodedSound DecodeSound(const std::string& path) {
    const ToolResult result = RunTool(
        {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_frames", "-show_entries",
         "stream=sample_rate:frame=channels", "-of", "default=noprint_wrappers=1", path});
    DecodedSound sound;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        // Without an equals sign, substr takes the whole line as the key and the value becomes -1.
        const std::string key = line.substr(0, equals);
        const int value = equals == std::string::npos
                              ? -1
                              : static_cast<int>(NumberOr(line.substr(equals + 1), -1));
        if (key == "sample_rate") {
            sound.sampleRate = value;
        } else if (key == "channels" && sound.frames++ == 0) {
            sound.channels = value;
        } else if (key == "channels" && value != sound.channels) {
            sound.channels = -1;
        }
    }
    return sound;
}

std::string DecodeErrors(const std::string& path) {
    const ToolResult result =
        RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, true);
    // A tool that fails without a word would otherwise look like a clean decode, so its exit code
    // becomes the message.
    if (result.exitCode != 0 && result.output.empty()) {
        return "ffmpeg exited with " + std::to_string(result.exitCode);
    }
    return result.output;
}

FirstAndLast DecodeFirstAndLastFrame(const std::string& path, int width, int height) {
    FirstAndLast pictures;
    pictures.first = LastPicture(RawPictures(path, true), width, height);
    // The last second usually holds many pictures; LastPicture keeps the final one.
    pictures.last = LastPicture(RawPictures(path, false), width, height);
    return pictures;
}

AviLayout ReadLayout(const std::string& path) {
    const ToolResult result =
        RunTool({"ffprobe", "-v", "error", "-show_entries",
                 "packet=codec_type,pts_time,dts_time,duration_time,pos", "-of", "csv=p=0", path});
    AviLayout layout;
    layout.readable = result.exitCode == 0;
    struct Packet {
        std::string type;
        double time;
        double duration;
        long position;
    };
    std::vector<Packet> packets;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, presented, decoded, duration, position;
        // The five reads follow the order in which ffprobe prints the fields. A line with fewer
        // fields is skipped whole.
        if (std::getline(fields, type, ',') && std::getline(fields, presented, ',') &&
            std::getline(fields, decoded, ',') && std::getline(fields, duration, ',') &&
            std::getline(fields, position, ',')) {
            // AVI keeps decoding times; a stream with reordered frames has no presentation times.
            packets.push_back({type, NumberOr(decoded, NumberOr(presented, 0)),
                               NumberOr(duration, 0), static_cast<long>(NumberOr(position, 0))});
        }
    }
    // ffprobe need not list packets in file order, so they are sorted by position. The stable sort
    // keeps packets with equal positions, such as those without one (0), in the order printed.
    std::stable_sort(packets.begin(), packets.end(),
                     [](const Packet& a, const Packet& b) { return a.position < b.position; });
    std::map<std::string, std::pair<double, double>> spans;
    size_t runStart = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const Packet& packet = packets[i];
        auto found = spans.find(packet.type);
        if (found == spans.end()) {
            spans[packet.type] = {packet.time, packet.time + packet.duration};
        } else {
            // Minimum and maximum are needed because file order need not be time order within a
            // type.
            found->second.first = std::min(found->second.first, packet.time);
            found->second.second = std::max(found->second.second, packet.time + packet.duration);
        }
        // A run ends when the type changes, so two streams of the same type count as one run.
        if (packet.type != packets[runStart].type) {
            runStart = i;
        }
        // Measured from the start of the run to the end of this packet. Video packets at 0 and
        // 0.04 s, each 0.04 s long, give 0.08; an audio packet at 0 lasting 0.5 s then starts a
        // new run and raises the longest to 0.5.
        layout.longestRunSeconds = std::max(layout.longestRunSeconds,
                                            packet.time + packet.duration - packets[runStart].time);
    }
    for (const auto& [type, span] : spans) {
        (type == "video" ? layout.videoSeconds : layout.audioSeconds) = span.second - span.first;
    }
    return layout;
}

int StampPixels(const cv::Mat& picture, const cv::Rect& area) {
    // The intersection keeps at() inside the picture; an area wholly outside it becomes empty and
    // counts 0.
    const cv::Rect clipped = area & cv::Rect(0, 0, picture.cols, picture.rows);
    int count = 0;
    for (int y = clipped.y; y < clipped.y + clipped.height; ++y) {
        for (int x = clipped.x; x < clipped.x + clipped.width; ++x) {
            const cv::Vec3b& p = picture.at<cv::Vec3b>(y, x);
            // Channels are blue, green, red. The text colour (10, 10, 255) sums to 20 and counts,
            // pure red (0, 0, 255) sums to 0 and does not. The sum is computed as int, so it
            // cannot wrap at 255.
            count += p[2] > 180 && p[0] + p[1] >= 12;
        }
    }
    return count;
}

}  // namespace orv::test
