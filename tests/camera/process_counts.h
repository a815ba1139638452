// What a process holds, for tests that check that work repeated many times leaves nothing
// behind.
#pragma once

#include <dirent.h>

#include "tests/support/gui_session.h"

namespace orv::test {

// Entries of a /proc folder (".." and "." included), -1 when it cannot be read.
inline int CountEntries(const char* folder) {
    DIR* directory = opendir(folder);
    if (directory == nullptr) {
        return -1;
    }
    int count = 0;
    while (readdir(directory) != nullptr) {
        ++count;
    }
    closedir(directory);
    return count;
}

inline int OpenFds() {
    return CountEntries("/proc/self/fd");
}

inline int Threads() {
    return CountEntries("/proc/self/task");
}

// Streaming threads return to the framework's thread pool, which lets idle ones go after a
// while; waits (up to a minute) until no more threads run than allowed.
inline bool ThreadsSettleTo(int allowed) {
    return WaitUntil([&] { return Threads() <= allowed; }, Millis(60000));
}

// A take's last flush runs on the flusher's own thread, which closes its descriptor once the
// disk is done: waits (up to a minute) until no more descriptors are open than allowed.
inline bool FdsSettleTo(int allowed) {
    return WaitUntil([&] { return OpenFds() <= allowed; }, Millis(60000));
}

}  // namespace orv::test
