/*
 * Turns what the repair program has to tell into tab-separated text lines, and such lines back
 * into messages. The writing functions each return a whole line with its newline, while the parser
 * takes the line after the reader has cut the newline off. The parser starts from a message of
 * unknown kind and sets the kind only once the needed fields have passed their checks, so a
 * malformed line is never taken for a real one.
 */
#include "platform/media/avi/repair/repair_messages.h"

#include <cstdio>
#include <cstdlib>

namespace orv::media {
namespace {

// In the order of RepairResult: an outcome's enum value is the index written from here, and the
// index found here is cast back. A result added or moved in the enum needs the same change here.
constexpr const char* kResultWords[] = {"repaired",       "not-needed", "in-use",
                                        "being-repaired", "stopped",    "failed"};
constexpr size_t kResults = sizeof kResultWords / sizeof kResultWords[0];

// A reason is one line: line breaks and tabs become spaces.
std::string OneLine(const std::string& text) {
    std::string line = text;
    // A line break left in the text would end the message early for the reader, which splits its
    // input at newlines.
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    return line;
}

// Takes the text only when the number fills it to the end, so "12x" and "" fail; *index is written
// on success alone.
bool ReadIndex(const std::string& text, size_t* index) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') {
        return false;
    }
    *index = static_cast<size_t>(value);
    return true;
}

}  // namespace

std::string FileLine(size_t index) {
    return "file\t" + std::to_string(index) + "\n";
}

std::string ProgressLine(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "progress\t%.4f\n", fraction);
    return text;
}

std::string NewFileLine(size_t index, const std::string& name) {
    return "new\t" + std::to_string(index) + "\t" + OneLine(name) + "\n";
}

std::string OutcomeLine(size_t index, const RepairOutcome& outcome) {
    return "outcome\t" + std::to_string(index) + "\t" +
           kResultWords[static_cast<size_t>(outcome.result)] + "\t" + OneLine(outcome.reason) +
           "\n";
}

std::string DoneLine() {
    return "done\n";
}

RepairMessage ParseRepairLine(const std::string& line) {
    RepairMessage message;
    const size_t tab = line.find('\t');
    const std::string word = line.substr(0, tab);
    const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (word == "done" && rest.empty()) {
        message.kind = RepairMessage::Kind::kDone;
    } else if (word == "file" && ReadIndex(rest, &message.index)) {
        message.kind = RepairMessage::Kind::kFile;
    } else if (word == "progress") {
        char* end = nullptr;
        const double fraction = std::strtod(rest.c_str(), &end);
        // Text after the number fails, and so does "nan", for which both comparisons are false.
        if (!rest.empty() && *end == '\0' && fraction >= 0 && fraction <= 1) {
            message.kind = RepairMessage::Kind::kProgress;
            message.fraction = fraction;
        }
    } else if (word == "new") {
        const size_t second = rest.find('\t');
        if (second != std::string::npos && ReadIndex(rest.substr(0, second), &message.index)) {
            message.kind = RepairMessage::Kind::kNewFile;
            message.newFile = rest.substr(second + 1);
        }
    } else if (word == "outcome") {
        const size_t second = rest.find('\t');
        const size_t third = second == std::string::npos ? second : rest.find('\t', second + 1);
        if (third != std::string::npos && ReadIndex(rest.substr(0, second), &message.index)) {
            // For "outcome\t2\tfailed\tdisk full" rest is "2\tfailed\tdisk full", second is 1 and
            // third is 8, so 6 characters from 2 on give "failed". A word not in the table leaves
            // the kind unknown.
            const std::string result = rest.substr(second + 1, third - second - 1);
            for (size_t i = 0; i < kResults; ++i) {
                if (result == kResultWords[i]) {
                    message.kind = RepairMessage::Kind::kOutcome;
                    message.outcome.result = static_cast<RepairResult>(i);
                    message.outcome.reason = rest.substr(third + 1);
                }
            }
        }
    }
    return message;
}

}  // namespace orv::media
