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

// identify's "<format> <width>x<height>" of an image file, e.g. "JPEG 640x480"; empty when
// identify cannot read it.
std::string IdentifiedImage(const std::string& path);

}  // namespace orv::test
