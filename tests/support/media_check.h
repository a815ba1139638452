// What independent tools (ImageMagick's identify, ffprobe, ffmpeg) say about files the program
// wrote. Tests check the program's files with these, never with the program's own code.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv::test {

struct ToolResult {
    int exitCode = -1;   // -1 when the tool could not be run or did not exit normally
    std::string output;  // standard output, and standard error where the call asks for it
};

// Runs a program with arguments (no shell reads them) and collects its standard output;
// withErrors adds its standard error to the same text.
ToolResult RunTool(const std::vector<std::string>& arguments, bool withErrors = false);

// Starts a program with arguments in the background (its output discarded); its pid, or -1.
int StartTool(const std::vector<std::string>& arguments);

// What ffprobe (ProbeAvi, and the times of the packets) and a full ffmpeg decode (DecodeErrors)
// say about an AVI file, summed up for the checks of a recording.
struct AviCheck {
    bool probed = false;          // ffprobe read the file
    bool decodedCleanly = false;  // `ffmpeg -v error -i F -f null -` exited 0 and said nothing
    std::string decodeErrors;     // what that decode said
    int videoStreams = 0;
    int audioStreams = 0;
    int width = 0;
    int height = 0;
    int videoFrames = 0;      // frames ffprobe decoded
    double videoSeconds = 0;  // end of the last video packet (its time plus its duration)
    double audioSeconds = 0;  // end of the last audio packet
};

AviCheck CheckAvi(const std::string& path);

// identify's "<format> <width>x<height>" of an image file, e.g. "JPEG 640x480"; empty when
// identify cannot read it.
std::string IdentifiedImage(const std::string& path);

}  // namespace orv::test
