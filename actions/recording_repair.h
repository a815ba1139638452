// Recordings that were never finished (the program was killed, crashed or lost power while it
// recorded) are found and repaired at the next start.
#pragma once

#include <string>
#include <vector>

namespace orv {

struct RepairReport {
    std::vector<std::string> repaired;    // file names
    std::vector<std::string> unrepaired;  // unfinished, but nothing readable could be made
};

// Repairs every unfinished ".avi" file directly in the video folder in place (the media layer
// keeps each original until its repaired file reads back whole). Files that a running
// recording holds are left alone. User-interface thread.
RepairReport RepairUnfinishedRecordings(const std::string& videoFolder);

// The text that tells the user what a repair did; empty when it found nothing to repair.
std::string RepairReportText(const RepairReport& report);

}  // namespace orv
