// What the repair program tells the program that started it, one line each on its standard
// output: which file it works on, how far it has come, what became of each file, and that it
// is done. Both ends use these functions, so the lines are one format.
#pragma once

#include <cstddef>
#include <string>

namespace orv::media {

enum class RepairResult {
    kRepaired,       // the file was replaced by a complete one holding all it held
    kNotNeeded,      // complete, not an AVI, a link, or gone
    kInUse,          // a process writes or locks it, or it changed while it was looked at
    kBeingRepaired,  // the repair program of another instance works on it
    kStopped,        // the repair was stopped; the file is as it was
    kFailed,         // unfinished, and no copy holding all it holds could be made; kept as it was
};

struct RepairOutcome {
    RepairResult result = RepairResult::kNotNeeded;
    std::string reason;  // for kFailed: why, in words for the user
};

struct RepairMessage {
    enum class Kind { kFile, kProgress, kNewFile, kOutcome, kDone, kUnknown };
    Kind kind = Kind::kUnknown;
    size_t index = 0;     // kFile, kNewFile, kOutcome: the file's place among the names given
    std::string newFile;  // kNewFile: the name of the new file written beside it
    double fraction = 0;  // kProgress: of the current file, 0 to 1
    RepairOutcome outcome;
};

// The lines, each with its newline.
std::string FileLine(size_t index);
std::string ProgressLine(double fraction);
std::string NewFileLine(size_t index, const std::string& name);
std::string OutcomeLine(size_t index, const RepairOutcome& outcome);
std::string DoneLine();

// Reads one line (without its newline); kUnknown for anything else.
RepairMessage ParseRepairLine(const std::string& line);

}  // namespace orv::media
