// Whether some process, this one included, is still writing a file: the checks that keep the
// repair away from a file another program (a copy, a recorder) or a running recording of ours
// is writing. They see the processes this user may look at in /proc. Any thread.
#pragma once

#include <sys/stat.h>

namespace orv::media {

// True when a process holds the file that info describes open for writing, or holds a lock
// on it (flock or a POSIX lock, as /proc/locks lists them). fd is an open descriptor of the
// file; the caller's own descriptors that are open for reading only do not count.
bool SomeoneWritesOrLocks(int fd, const struct stat& info);

// True when a process holds the file that info describes open for writing.
bool SomeProcessWrites(const struct stat& info);

// As SomeoneWritesOrLocks, for a caller that holds a lock on the file itself: locks that this
// process took do not count.
bool OthersWriteOrLock(const struct stat& info);

// True when the repair program (of this or another instance of the program) holds a lock on
// the file that info describes.
bool LockedByARepairProgram(const struct stat& info);

}  // namespace orv::media
