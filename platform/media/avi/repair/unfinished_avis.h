// Finding the recordings of a folder that were never finished (the process was killed, crashed
// or lost power while the multiplexer wrote): such a file holds its frames and sound but not
// its index or sizes, which the multiplexer writes only at the end. Looks at chunk headers
// only, so it costs a few reads a file. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::media {

// A file written this recently may still be on its way in (a copy, another recorder).
constexpr double kQuietSeconds = 5.0;

// An unfinished AVI found in a folder.
struct UnfinishedAvi {
    std::string name;
    uint64_t bytes = 0;
};

// The unfinished AVIs (names ending with ".avi", regular files, no links) directly in the
// open folder, sorted by name. Also removes what an earlier repair that was killed left of its
// new files.
std::vector<UnfinishedAvi> FindUnfinishedAvis(int folder);

// Whether the file at path (a file-system path, no link) is an unfinished AVI.
bool IsUnfinishedAvi(const std::string& path);

}  // namespace orv::media
