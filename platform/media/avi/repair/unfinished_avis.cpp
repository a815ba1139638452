/*
 * Finds the unfinished AVIs of a folder by opening its regular ".avi" files and inspecting each
 * through its descriptor. Before that it removes abandoned new files of earlier repairs. A file
 * that cannot be opened is passed over.
 */
#include "platform/media/avi/repair/unfinished_avis.h"

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/media/avi/repair/avi_layout.h"
#include "platform/media/avi/repair/folder_entries.h"
#include "platform/media/avi/repair/foreign_use.h"

namespace orv::media {
namespace {

// The nanosecond part may be negative: from 8.9 s to 10.2 s gives 2 - 0.7 = 1.3. A time in the
// future gives a negative result, which counts as recent.
double SecondsSince(const struct timespec& when) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec - when.tv_sec) + double(now.tv_nsec - when.tv_nsec) / 1e9;
}

bool IsLeftoverNewFile(int folder, const std::string& name) {
    struct stat info {};
    const int fd = OpenRegularFile(folder, name, &info);
    if (fd < 0) {
        return false;
    }
    // Both tests are needed: a repair still running may pause its writing beyond kQuietSeconds,
    // but keeps the file open for writing. The descriptor opened here is read-only and does not
    // count.
    const bool leftover = SecondsSince(info.st_mtim) >= kQuietSeconds && !SomeProcessWrites(info);
    close(fd);
    return leftover;
}

}  // namespace

std::vector<UnfinishedAvi> FindUnfinishedAvis(int folder) {
    for (const std::string& name : RegularFilesEndingWith(folder, "")) {
        if (IsNewFileName(name) && IsLeftoverNewFile(folder, name)) {
            unlinkat(folder, name.c_str(), 0);
        }
    }
    std::vector<UnfinishedAvi> found;
    for (const std::string& name : RegularFilesEndingWith(folder, ".avi")) {
        struct stat info {};
        const int fd = OpenRegularFile(folder, name, &info);
        if (fd < 0) {
            continue;
        }
        if (InspectAvi(fd).state == AviState::kUnfinished) {
            found.push_back({name, static_cast<uint64_t>(info.st_size)});
        }
        close(fd);
    }
    return found;
}

bool IsUnfinishedAvi(const std::string& path) {
    // Without O_NONBLOCK, opening a pipe that has no writer would hang; fstat then rules out what
    // is not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool unfinished = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                            InspectAvi(fd).state == AviState::kUnfinished;
    close(fd);
    return unfinished;
}

}  // namespace orv::media
