/*
 * Lists, opens, creates and checks files by name relative to an open folder descriptor, so the
 * work stays in that folder even if its path is renamed meanwhile. Files are opened without
 * following a link in the last place and accepted only when regular. Temporary files carry a fixed
 * prefix and suffix around random digits, by which later calls recognise them for removal.
 */
#include "platform/media/avi/repair/folder_entries.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace orv::media {
namespace {

// Creation and recognition share these two; with other values, files left under the old ones would
// no longer be recognised.
constexpr const char* kNewFilePrefix = ".orv-repair-";
constexpr const char* kNewFileSuffix = ".part";

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const size_t start = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        // tolower is undefined for negative values, which a plain char above 127 may have, hence
        // the casts.
        const auto a = static_cast<unsigned char>(text[start + i]);
        const auto b = static_cast<unsigned char>(suffix[i]);
        if (std::tolower(a) != std::tolower(b)) {
            return false;
        }
    }
    return true;
}

bool IsRegularEntry(int folder, const dirent& entry) {
    if (entry.d_type == DT_REG) {
        return true;
    }
    // Some file systems do not report the type in the listing; only then is the entry itself
    // asked, without following a link.
    if (entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat info {};
    return fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

std::string RandomHex() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto fallback =
            static_cast<unsigned long>(getpid()) ^ static_cast<unsigned long>(time(nullptr));
        // These bytes need not be secret, only unlikely to repeat, because creation refuses a name
        // that exists.
        std::memcpy(bytes, &fallback, std::min(sizeof bytes, sizeof fallback));
    }
    char text[sizeof bytes * 2 + 1] = {};
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // Each call writes two digits and a null that the next one overwrites, so 8 bytes give 16
        // digits and need 17 characters.
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    }
    return text;
}

}  // namespace

int OpenFolder(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::vector<std::string> RegularFilesEndingWith(int folder, const std::string& suffix) {
    std::vector<std::string> names;
    // closedir also closes the descriptor it was given, so a duplicate is used and the caller's
    // stays open.
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) {
            close(listing);
        }
        return names;
    }
    // A duplicate shares its read position with the caller's descriptor, so without this a second
    // listing would start where the last one ended and find nothing.
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (EndsWithIgnoringCase(name, suffix) && IsRegularEntry(folder, *entry)) {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int OpenRegularFile(int folder, const std::string& name, struct stat* info) {
    // Non-blocking, so that a pipe planted under the name cannot hold the open.
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // The details are taken from the open descriptor, not the name, so they describe the very file
    // that is returned.
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

NewFile CreateNewFile(int folder) {
    // Only a name already taken is worth another try; any other error, such as a folder without
    // write permission, would recur. Mode 0600 keeps the file to its owner until the original's
    // mode is applied.
    for (int attempt = 0; attempt < 16; ++attempt) {
        NewFile file;
        file.name = kNewFilePrefix + RandomHex() + kNewFileSuffix;
        // O_EXCL: an entry of that name, a link included, makes the open fail.
        file.fd = openat(folder, file.name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd >= 0) {
            return file;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

bool IsNewFileName(const std::string& name) {
    const std::string prefix = kNewFilePrefix;
    const std::string suffix = kNewFileSuffix;
    // Strictly longer, so at least one character must stand between the 12 of the prefix and the 5
    // of the suffix.
    return name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void RemoveNewFile(const std::string& folderPath, const std::string& name) {
    // A slash would let the name lead out of the folder.
    if (!IsNewFileName(name) || name.find('/') != std::string::npos) {
        return;
    }
    const int folder = OpenFolder(folderPath);
    if (folder >= 0) {
        unlinkat(folder, name.c_str(), 0);
        close(folder);
    }
}

bool TakeOverOwnerModeAndTimes(int fd, const struct stat& info) {
    struct stat now {};
    if (fstat(fd, &now) != 0) {
        return false;
    }
    // Skipped when the owner already matches, since changing it generally needs privileges.
    if ((now.st_uid != info.st_uid || now.st_gid != info.st_gid) &&
        fchown(fd, info.st_uid, info.st_gid) != 0) {
        return false;
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // The mode follows the owner because a change of owner can clear the set-user and set-group
    // bits. Times come after all data is written, as a write would renew them.
    return fchmod(fd, info.st_mode & 07777) == 0 && futimens(fd, times) == 0;
}

// Compares identity only, not size or times: it tells whether the name still leads to the same
// file, not whether that file has changed.
bool StillTheSameEntry(int folder, const std::string& name, const struct stat& info) {
    struct stat now {};
    return fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
           now.st_dev == info.st_dev && now.st_ino == info.st_ino;
}

}  // namespace orv::media
