// Recordings that were never finished (the program was killed, crashed or lost power while it
// recorded) are found and repaired after the start, beside the window: on a thread of their
// own, with a small progress window, and one box at the end that says what was done.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/media/avi/repair/repair_stop.h"

namespace orv {

struct UnrepairedFile {
    std::string name;
    std::string reason;
};

struct RepairReport {
    std::vector<std::string> repaired;       // file names
    std::vector<UnrepairedFile> unrepaired;  // unfinished, and kept as they were
    std::vector<std::string> leftForLater;   // another program writes them
    std::vector<std::string> beingRepaired;  // another instance's repair works on them
};

// How far the repair of a folder has come, told from the repairing thread.
struct RepairSteps {
    std::function<void(size_t index, size_t count, const std::string& name)> file;
    std::function<void(double fraction)> progress;  // of all the files together, 0 to 1
};

// Repairs every unfinished ".avi" file directly in the video folder, in place (each original
// is kept until a finished copy holding all it holds takes its place), by the repair program
// in a process of its own; nothing is started when the folder holds no such file. Files that
// some process writes or locks are left alone; files written a moment ago are waited for. A
// repair program that crashes or stops answering on a file leaves it as it was; the files
// after it are repaired by a new one. Any thread; returns soon after stop is stopped.
RepairReport RepairUnfinishedRecordings(const std::string& videoFolder, media::RepairStop& stop,
                                        const RepairSteps& steps);

// The text that tells the user what a repair did, short enough for one box on the screen;
// empty when it found nothing to repair.
std::string RepairReportText(const RepairReport& report);

// Starts the repair of the video folder's unfinished recordings beside the window. Its
// progress window appears when there is something to repair; once it is done, one box tells
// the user. User-interface thread, after the control window is shown.
void StartRecordingRepair(const std::string& videoFolder);

// Repairs the recording at path (a file-system path) that this program has just stopped
// writing, at once, when it was left unfinished. False when it is unfinished and could not be
// repaired. User-interface thread; waits while the repair program makes progress.
bool RepairRecordingNow(const std::string& path);

// Ends a running repair at once, for the end of the program: no file is replaced after it
// returns, and the file it was writing is removed. User-interface thread; waits two seconds
// at most.
void EndRecordingRepair();

}  // namespace orv
