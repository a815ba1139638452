/*
 * Makes AVI recordings for tests, some finished and some cut off by SIGKILL, and measures what can
 * be decoded from them. The killed ones share a pattern: start a writer, poll the file's size
 * until it is large enough or time runs out, then kill the writer and wait for it before the
 * result is judged. SIGKILL cannot be handled, so the writer gets no chance to complete its file.
 * The measuring functions run ffprobe, ffmpeg or sha256sum and parse their output.
 */
#include "tests/support/avi_fixtures.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "tests/support/media_check.h"

namespace orv::test {
namespace {

// gst-launch-1.0 with arguments, run without the test devices' plugin and with a registry of
// its own: the pipelines here need no test device, and a sanitized build's plugin must not be
// loaded into a program that was built without the sanitizer.
std::vector<std::string> GstLaunch(const std::vector<std::string>& arguments) {
    // env replaces itself with the program it starts and keeps its process id, so a kill aimed at
    // that id reaches gst-launch-1.0 itself.
    std::vector<std::string> command{"env", "-u", "GST_PLUGIN_PATH"};
    if (const char* registry = std::getenv("GST_REGISTRY")) {
        // A registry of /tmp/r becomes /tmp/r.tools; without GST_REGISTRY the launcher uses its
        // default one.
        command.push_back(std::string("GST_REGISTRY=") + registry + ".tools");
    }
    command.push_back("gst-launch-1.0");
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// gst-launch-1.0 -e with the pipeline: `live` sources run until killed, others end after two
// seconds of picture and sound.
std::vector<std::string> RecordingPipeline(const std::string& path, bool live,
                                           const std::string& audioEncoder) {
    const std::string isLive = live ? "is-live=true" : "is-live=false";
    // The limit is 5 seconds of media, given in nanoseconds; the zeros turn off the limits on
    // buffers and bytes. This leaves the muxer room to wait for one stream while the other runs
    // ahead.
    const std::string queue = "queue max-size-time=5000000000 max-size-buffers=0 max-size-bytes=0";
    std::ostringstream video;
    // 60 pictures at 30 a second make the two seconds.
    video << "videotestsrc " << isLive << (live ? "" : " num-buffers=60")
          << " ! video/x-raw,width=320,height=240,framerate=30/1 ! videoconvert ! jpegenc ! "
          << queue << " ! m.video_0";
    std::ostringstream audio;
    // 200 buffers of 480 samples are 96000 samples, two seconds at 48000 a second. With no encoder
    // named, the sound goes into the file as plain PCM.
    audio << "audiotestsrc " << isLive << " samplesperbuffer=480"
          << (live ? "" : " num-buffers=200")
          << " ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! "
          << (audioEncoder.empty() ? "" : audioEncoder + " ! ") << queue << " ! m.audio_0";
    std::vector<std::string> arguments{"-q", "-e"};
    for (const std::string& part :
         {video.str(), std::string("avimux name=m ! filesink"), audio.str()}) {
        // The pipeline is passed as a list of arguments, so each word must be one of its own. An
        // audioEncoder with properties is split here as well.
        std::istringstream words(part);
        for (std::string word; words >> word;) {
            arguments.push_back(word);
        }
        // The location has to follow the filesink element directly, before the words of the audio
        // branch are added.
        if (part.find("filesink") != std::string::npos) {
            arguments.push_back("location=" + path);  // one argument, whatever the path holds
        }
    }
    return GstLaunch(arguments);
}

// Gives 0 for a file that does not exist yet, so the polling loops can start before the writer has
// created it.
uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

bool MakeKilledRecording(const std::string& path, uintmax_t bytes,
                         const std::string& audioEncoder) {
    const int pid = StartTool(RecordingPipeline(path, true, audioEncoder));
    if (pid <= 0) {
        return false;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The size is polled every 50 ms, so the file can end up larger than bytes.
    while (std::chrono::steady_clock::now() < limit && SizeOf(path) < bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    // Reaps the child and makes sure it has stopped writing before the size is taken for the last
    // time.
    waitpid(pid, nullptr, 0);
    return SizeOf(path) >= bytes;
}

bool MakeTakeWithALongTail(const std::string& path, uintmax_t tailBytes) {
    if (!MakeKilledRecording(path, 300000)) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::string block(1 << 20, '0');
    // Whole blocks of 1 MiB are written, so the tail is rounded up: 1500000 bytes become 2097152.
    // The filler is the character '0', not zero bytes.
    for (uintmax_t written = 0; written < tailBytes && out; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return static_cast<bool>(out);
}

bool MakeLargeKilledTake(const std::string& path, uintmax_t bytes) {
    // Uncompressed pictures of 640 x 480 x 3 = 921600 bytes and a source that is not live make the
    // file grow as fast as the machine allows.
    const int pid =
        StartTool(GstLaunch({"-q", "videotestsrc", "pattern=ball", "!",
                             "video/x-raw,format=BGR,width=640,height=480,framerate=30/1", "!",
                             "avimux", "!", "filesink", "location=" + path}));
    if (pid <= 0) {
        return false;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (std::chrono::steady_clock::now() < limit && SizeOf(path) < bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return SizeOf(path) >= bytes;
}

bool MakeFinishedRecording(const std::string& path) {
    // The sources end by themselves here, so RunTool returns once the muxer has completed the
    // file.
    return RunTool(RecordingPipeline(path, false, "")).exitCode == 0;
}

}  // namespace orv::test

namespace orv::test {

bool RecordUntilKilled(const std::string& path, int videoCompressor, int audioCompressor, int width,
                       int height, double seconds) {
    const int pid =
        StartTool({ORV_RECORD_UNTIL_KILLED, path, std::to_string(videoCompressor),
                   std::to_string(audioCompressor), std::to_string(width), std::to_string(height)});
    if (pid <= 0) {
        return false;
    }
    // Writing has begun once the file has grown past its headers.
    constexpr uintmax_t kPastTheHeaders = 16 * 1024;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG, waitpid returns 0 while the child still runs, so a recorder that ends early
    // stops the wait instead of using up the 60 seconds.
    while (std::chrono::steady_clock::now() < limit && SizeOf(path) < kPastTheHeaders &&
           waitpid(pid, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool writing = SizeOf(path) >= kPastTheHeaders;
    if (writing) {
        // The time counts from when data is seen in the file, so a slow start of the recorder does
        // not shorten the take.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return writing;
}

// Unlike RecordUntilKilled, this stops at a file size instead of after a time, and judges the size
// once the recorder is gone.
bool RecordUntilKilledPast(const std::string& path, int videoCompressor, int audioCompressor,
                           int width, int height, uintmax_t bytes, double limitSeconds) {
    const int pid =
        StartTool({ORV_RECORD_UNTIL_KILLED, path, std::to_string(videoCompressor),
                   std::to_string(audioCompressor), std::to_string(width), std::to_string(height)});
    if (pid <= 0) {
        return false;
    }
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (std::chrono::steady_clock::now() < limit && SizeOf(path) < bytes &&
           waitpid(pid, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return SizeOf(path) >= bytes;
}

// Needs two runs of ffprobe: one for the frame counts and properties of the streams, one for the
// samples in each decoded sound frame.
Decoded DecodeAll(const std::string& path) {
    Decoded decoded;
    const ToolResult streams = RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                        "stream=codec_type,nb_read_frames,sample_rate,duration",
                                        "-of", "default=noprint_wrappers=1", path});
    decoded.readable = streams.exitCode == 0;
    std::istringstream lines(streams.output);
    std::string type;  // codec_type comes first in each stream's lines
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        if (key == "codec_type") {
            type = value;
        } else if (type == "video" && key == "nb_read_frames") {
            decoded.videoFrames += std::atol(value.c_str());
        } else if (type == "video" && key == "duration") {
            // With several video streams the longest duration wins, whereas their frames are added
            // up. A duration of "N/A" reads as 0 and changes nothing.
            decoded.pictureSeconds = std::max(decoded.pictureSeconds, std::atof(value.c_str()));
        } else if (type == "audio" && key == "sample_rate" && decoded.sampleRate == 0) {
            // Only the first rate that is not 0 is kept, to match the samples below, which come
            // from the first audio stream alone.
            decoded.sampleRate = std::atoi(value.c_str());
        }
    }
    const ToolResult samples =
        RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                 "frame=nb_samples", "-of", "csv=p=0", path});
    std::istringstream counts(samples.output);
    for (std::string line; std::getline(counts, line);) {
        decoded.audioSamples += std::atol(line.c_str());
    }
    // A failure of either run makes the result unreadable, though the counts gathered so far stay
    // in it.
    decoded.readable = decoded.readable && samples.exitCode == 0;
    return decoded;
}

// The sound is mixed to one channel at a fixed rate, so a sample's index alone gives its time:
// index 24000 is 0.5 s. The result is -1 both when decoding fails and when nothing reaches the
// level.
double FirstLoudSoundSeconds(const std::string& path, double level) {
    constexpr int kRate = 48000;
    const ToolResult pcm =
        RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1",
                 "-ar", std::to_string(kRate), "-f", "s16le", "-acodec", "pcm_s16le", "-"});
    if (pcm.exitCode != 0) {
        return -1;
    }
    // The level is a share of full scale: 0.5 gives a threshold of 16383.
    const auto threshold = static_cast<int>(level * 32767);
    const size_t samples = pcm.output.size() / 2;
    for (size_t i = 0; i < samples; ++i) {
        const auto low = static_cast<unsigned char>(pcm.output[2 * i]);
        const auto high = static_cast<unsigned char>(pcm.output[2 * i + 1]);
        // Joins the two bytes, low one first, and reads them as signed: 00 80 (hex) becomes
        // -32768. Widening to int before abs lets that value turn into 32768, which 16 bits cannot
        // hold.
        const auto value = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
        if (std::abs(static_cast<int>(value)) >= threshold) {
            return static_cast<double>(i) / kRate;
        }
    }
    return -1;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order, so the names are sorted to be comparable between runs.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Sha256(const std::string& path) {
    // The "--" keeps a path that begins with a dash from being read as an option. sha256sum prints
    // the hash, then spaces and the name, so the text is cut at the first space.
    const ToolResult result = RunTool({"sha256sum", "--", path});
    return result.exitCode == 0 ? result.output.substr(0, result.output.find(' ')) : "";
}

}  // namespace orv::test
