// Repair of one AVI recording that was never finished. The repair only ever adds: a file is
// replaced only by a finished one that holds every picture and every sound chunk that the
// repair's own walk finds in every RIFF part of it, byte for byte and in their order, with the
// same codecs and tags, and its owner, mode and times; the copy is flushed to the disk, and so
// is its folder entry, before the repair counts as done. The folder is reached through its own
// descriptor; a file's name is a name in it.
#pragma once

#include <functional>
#include <string>

#include "platform/media/avi/repair/repair_messages.h"
#include "platform/media/avi/repair/repair_stop.h"

namespace orv::repair {

// Whether a file that was written in the last few seconds is waited for (until it has been
// left alone for that long, then looked at again) or left alone at once.
enum class RecentFiles { kWaitUntilQuiet, kTakeAtOnce };

// Told how far the repair of one file has come, 0 to 1.
using RepairProgress = std::function<void(double)>;

// What else the repair tells as it goes; either may be empty.
struct RepairTelling {
    // While the repair waits on the disk (the copy being flushed), several times a second.
    std::function<void()> waiting;
    // The name of the new file it writes in the folder, once made; should the repair be
    // killed, that file is what it leaves behind.
    std::function<void(const std::string&)> newFile;
};

// Repairs the file called name in the open folder (see the head of this file). Any thread.
media::RepairOutcome RepairAviInFolder(int folder, const std::string& name, RecentFiles recent,
                                       media::RepairStop& stop, const RepairProgress& progress,
                                       const RepairTelling& telling = {});

}  // namespace orv::repair
