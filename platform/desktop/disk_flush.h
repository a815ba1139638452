// Putting what the program wrote on the disk: a file's data and size, and the folder entries
// that name it, so that a power cut after the flush loses none of it. A flush can take long on
// a slow or failing disk, so the user-interface thread only ever waits for one with a bound;
// the flushes it stops waiting for go on in the background, and the end of the program waits
// for them (with a bound) through WaitForFlushes.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace orv::desktop {

// What a flush puts on the disk.
enum class FlushParts {
    kFile,           // the file's data and metadata (fsync)
    kFolders,        // the entries of the folder that holds the file, and that folder's own
                     // entry in its parent (a folder made for the file)
    kFileAndFolders  // both, the file first
};

enum class FlushOutcome {
    kOnDisk,      // everything asked for is on the disk
    kFailed,      // the file could not be opened, or the disk reported an error (a folder
                  // this user may not read is left to the kernel, and no failure)
    kStillGoing,  // not done within the limit; it goes on, and WaitForFlushes waits for it
};

// Flushes the parts of the file system path on the calling thread. True when all are on the
// disk. Any thread; waits as long as the disk takes.
bool FlushNow(const std::string& path, FlushParts parts);

// FlushNow on a thread of its own, waited for up to limit. Any thread.
FlushOutcome FlushWithin(const std::string& path, FlushParts parts,
                         std::chrono::milliseconds limit);

// FlushNow on a thread of its own, which nobody waits for but WaitForFlushes. Any thread.
void FlushInBackground(const std::string& path, FlushParts parts);

// Runs work (a flush that nobody waits for) on a thread of its own and returns at once; the
// work is counted until it returns, for WaitForFlushes. Any thread.
void RunFlushInBackground(std::function<void()> work);

// Waits up to limit until no flush of FlushWithin or RunFlushInBackground is left running.
// True when none is. Any thread; meant for the end of the program.
bool WaitForFlushes(std::chrono::milliseconds limit);

}  // namespace orv::desktop
