#include "settings/settings_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/desktop/disk_flush.h"
#include "platform/desktop/message_box.h"
#include "settings/settings_file.h"

namespace orv {
namespace {

constexpr const char* kCannotWriteText = "不能打开需要写入的文件！";
constexpr const char* kCaption = "CfgError";
// How long the save waits for the disk to take each of its two flushes.
constexpr auto kFlushLimit = std::chrono::seconds(5);

SettingsMessageFunction messageFunction = nullptr;

void TellCannotWrite() {
    SettingsMessageFunction show =
        messageFunction != nullptr ? messageFunction : &desktop::ShowMessageBox;
    show(kCannotWriteText, kCaption);
}

// One draw from a generator seeded with the calendar time in seconds, so two saves within
// the same second use the same key.
int DrawKeyIndex(bool lowKeyHalf) {
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    const int low = static_cast<int>(generator() % 128);
    return lowKeyHalf ? low : low + 128;
}

// The file a save replaces: fileName itself, or, when fileName is a symbolic link, the file
// the link leads to (followed link by link, at most kMaxLinks), so that the link stays.
constexpr int kMaxLinks = 40;

std::string ReplacedFile(const std::string& fileName) {
    std::string name = fileName;
    for (int link = 0; link < kMaxLinks; ++link) {
        struct stat status {};
        if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return name;
        }
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t length = readlink(name.c_str(), target.data(), target.size() - 1);
        if (length <= 0) {
            return name;
        }
        std::string next(target.data(), static_cast<std::size_t>(length));
        const std::size_t slash = name.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) {
            next = name.substr(0, slash + 1) + next;
        }
        name = next;
    }
    return name;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// A new file of this name, made here and now: never an existing file, nor one a link leads to.
// A leftover of an earlier save that was cut short is removed first (a link by that name is
// removed, not followed).
int CreateExclusively(const std::string& name, mode_t mode) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(name.c_str(), kFlags, mode);
    if (fd < 0 && errno == EEXIST && unlink(name.c_str()) == 0) {
        fd = open(name.c_str(), kFlags, mode);
    }
    return fd;
}

// Whether a flush let the save go on: a disk that reports an error does not; one that takes
// longer than the limit does, since the file is written and the kernel puts it on the disk in
// its own time (a file system that puts a replacing rename after the replacing file's data,
// as ext4 does, keeps the previous file whole until then).
bool FlushLetsOn(const std::string& path, desktop::FlushParts parts) {
    return desktop::FlushWithin(path, parts, kFlushLimit) != desktop::FlushOutcome::kFailed;
}

// Writes the bytes to a new file beside the replaced one (see ReplacedFile), puts it on the disk
// and then in that file's place, and puts the folder's new entry on the disk, so that neither a
// write that fails half way (a full disk) nor a power cut leaves anything but the previous file
// or the new one, whole. The replaced file's permission bits are kept; a new file gets the
// usual ones (0666 less the process's umask).
bool WriteWholeFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    const std::string target = ReplacedFile(fileName);
    const std::string partName = target + ".part";
    struct stat replaced {};
    const bool replacing = stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    const int fd = CreateExclusively(partName, replacing ? S_IRUSR | S_IWUSR : 0666);
    if (fd < 0) {
        return false;
    }
    const bool kept = !replacing || fchmod(fd, replaced.st_mode & 07777) == 0;
    const bool written = WriteAll(fd, bytes);
    const bool closed = close(fd) == 0;
    if (!kept || !written || !closed || !FlushLetsOn(partName, desktop::FlushParts::kFile) ||
        std::rename(partName.c_str(), target.c_str()) != 0) {
        unlink(partName.c_str());
        return false;
    }
    return FlushLetsOn(target, desktop::FlushParts::kFolders);
}

}  // namespace

bool SaveSettingsFile(const std::string& fileName, const SettingsNode& root, bool lowKeyHalf) {
    std::vector<std::uint8_t> bytes;
    if (!EncodeSettingsFile(root, DrawKeyIndex(lowKeyHalf), bytes) ||
        !WriteWholeFile(fileName, bytes)) {
        TellCannotWrite();
        return false;
    }
    return true;
}

void SetSettingsMessageFunction(SettingsMessageFunction function) {
    messageFunction = function;
}

}  // namespace orv
