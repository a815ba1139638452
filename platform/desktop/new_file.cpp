/*
 * Creates files under names nothing else holds, by trying numbered variants of a path until an
 * exclusive open succeeds. Path texts keep the program's own form and go through FileSystemPath
 * only at the system calls.
 */
#include "platform/desktop/new_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/desktop/directories.h"

namespace orv::desktop {
namespace {

// Past this many names taken by the same pattern something else is wrong (a folder that lists
// every name, a file system that misreports); the caller then hears that none was free.
constexpr int kMostNumbers = 100000;

size_t ExtensionStart(const std::string& pathText) {
    const size_t dot = pathText.find_last_of('.');
    const size_t separator = pathText.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "a.b/c" gives 5, its length, so number
    // 2 makes "a.b/c (2)".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        return pathText.size();
    }
    return dot;
}

}  // namespace

std::string NumberedFileName(const std::string& pathText, int n) {
    if (n <= 1) {
        return pathText;
    }
    std::string numbered = pathText;
    numbered.insert(ExtensionStart(pathText), " (" + std::to_string(n) + ")");
    return numbered;
}

std::optional<std::string> CreateNewFile(const std::string& pathText, size_t maxLength,
                                         int* heldLock) {
    for (int n = 1; n <= kMostNumbers; ++n) {
        std::string candidate = NumberedFileName(pathText, n);
        // Higher numbers never make the text shorter, so no later candidate would fit either.
        if (candidate.size() > maxLength) {
            return std::nullopt;
        }
        const int fd =
            open(FileSystemPath(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // *heldLock is written only when the lock is taken, so the caller sets it to -1
            // beforehand.
            if (heldLock != nullptr && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                *heldLock = fd;
            } else {
                close(fd);
            }
            return candidate;
        }
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void ReleaseFileLock(int* heldLock) {
    if (*heldLock >= 0) {
        close(*heldLock);
        *heldLock = -1;
    }
}

bool RemoveFile(const std::string& pathText) {
    return std::remove(FileSystemPath(pathText).c_str()) == 0;
}

}  // namespace orv::desktop
