// Repair of AVI recordings that were never finished (the process was killed, crashed or lost
// power while the multiplexer wrote): such a file holds its frames and sound but not its index
// or sizes, which the multiplexer writes only at the end.
#pragma once

#include <string>

namespace orv::media {

enum class RepairResult {
    kRepaired,   // the file was replaced by a complete one holding what it held
    kNotNeeded,  // complete, not an AVI, or in use by a running recording
    kFailed,     // unfinished, and no readable file could be made of it; the file is kept
};

// Checks the AVI at path (a file-system path) and, when it was never finished, remuxes it into
// a complete file beside it ("<path>.repairing"), cutting the sound to the picture's length.
// The original is replaced (renamed over) only once the new file has been read back whole;
// otherwise it stays as it was and the new file is removed. A file that someone holds locked
// (flock), as a running recording holds its own, is left alone. Any one thread; takes about as
// long as copying the file, and gives up when the remux stops making progress.
RepairResult RepairUnfinishedAvi(const std::string& path);

}  // namespace orv::media
