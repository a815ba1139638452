#include "platform/media/avi/repair/foreign_use.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace orv::media {
namespace {

// As /proc/<pid>/comm shows the repair program, with its line break.
constexpr const char* kRepairProgramName = "orvanta-repair\n";

bool IsNumber(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

// The open flags that /proc/<pid>/fdinfo/<fd> states (octal); -1 when it cannot be read.
long OpenFlags(const std::string& fdinfo) {
    FILE* file = std::fopen(fdinfo.c_str(), "re");
    if (file == nullptr) {
        return -1;
    }
    long flags = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "flags:", 6) == 0) {
            flags = std::strtol(line + 6, nullptr, 8);
            break;
        }
    }
    std::fclose(file);
    return flags;
}

// True when one of the process's descriptors is the file and was opened for writing.
bool ProcessWrites(const std::string& pid, const struct stat& info) {
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool writes = false;
    while (const dirent* entry = readdir(dir)) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        struct stat target {};
        if (stat((fds + "/" + entry->d_name).c_str(), &target) != 0 ||
            target.st_dev != info.st_dev || target.st_ino != info.st_ino) {
            continue;
        }
        const long flags = OpenFlags("/proc/" + pid + "/fdinfo/" + entry->d_name);
        if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
            writes = true;  // unreadable flags count as writing: better left alone
            break;
        }
    }
    closedir(dir);
    return writes;
}

}  // namespace

bool SomeProcessWrites(const struct stat& info) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    bool writes = false;
    while (const dirent* entry = readdir(proc)) {
        if (IsNumber(entry->d_name) && ProcessWrites(entry->d_name, info)) {
            writes = true;
            break;
        }
    }
    closedir(proc);
    return writes;
}

namespace {

// /proc/locks lines read "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the process that
// took the lock (-1 for a lock of an open file description), then the device as hexadecimal
// major:minor and the inode in decimal. Calls found(pid) for each lock on the file until it
// returns true; true when it did.
template <typename Found>
bool AnyLock(const struct stat& info, Found found) {
    FILE* file = std::fopen("/proc/locks", "re");
    if (file == nullptr) {
        return false;
    }
    bool any = false;
    char line[512];
    while (!any && std::fgets(line, sizeof line, file) != nullptr) {
        long pid = -1;
        char* saved = nullptr;
        for (char* word = strtok_r(line, " \t\n", &saved); word != nullptr;
             word = strtok_r(nullptr, " \t\n", &saved)) {
            unsigned int major = 0;
            unsigned int minor = 0;
            unsigned long long inode = 0;
            if (std::sscanf(word, "%x:%x:%llu", &major, &minor, &inode) == 3) {
                any = makedev(major, minor) == info.st_dev && inode == info.st_ino && found(pid);
                break;
            }
            char* end = nullptr;
            const long number = std::strtol(word, &end, 10);
            pid = *end == '\0' ? number : pid;
        }
    }
    std::fclose(file);
    return any;
}

bool ListedInLocks(const struct stat& info) {
    return AnyLock(info, [](long) { return true; });
}

bool IsRepairProgram(long pid) {
    if (pid <= 0) {
        return false;
    }
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re");
    if (file == nullptr) {
        return false;
    }
    char name[64] = {};
    const bool read = std::fgets(name, sizeof name, file) != nullptr;
    std::fclose(file);
    return read && std::strcmp(name, kRepairProgramName) == 0;
}

}  // namespace

bool SomeoneWritesOrLocks(int fd, const struct stat& info) {
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        return true;  // an exclusive flock, as a running recording holds on its file
    }
    flock(fd, LOCK_UN);
    return ListedInLocks(info) || SomeProcessWrites(info);
}

bool OthersWriteOrLock(const struct stat& info) {
    const long self = getpid();
    return AnyLock(info, [self](long pid) { return pid != self; }) || SomeProcessWrites(info);
}

bool LockedByARepairProgram(const struct stat& info) {
    return AnyLock(info, IsRepairProgram);
}

}  // namespace orv::media
