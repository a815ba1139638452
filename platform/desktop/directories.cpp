/*
 * Makes single folders, lists files and reports sizes and free space through POSIX calls and
 * std::filesystem. Path texts go through FileSystemPath just before the system sees them, so
 * callers keep their own spelling. A refused call becomes false or an empty optional.
 */
#include "platform/desktop/directories.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace orv::desktop {

std::string FileSystemPath(const std::string& text) {
    std::string path = text;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool CreateFolderLastLevel(const std::string& folderText) {
    std::string path = FileSystemPath(folderText);
    // The size test keeps a lone "/" as the root, while "images\" ends up as "images".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        return false;
    }
    // EEXIST goes on to the stat below, which tells a folder from a plain file of that name.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> FilesInFolder(const std::string& folderText,
                                       const std::string& extension) {
    std::vector<std::string> files;
    std::error_code error;
    const std::string folder = folderText.empty() ? "." : FileSystemPath(folderText);
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        // The name must be longer than the extension, so a file called just ".png" is left out.
        if (entry.is_regular_file(typeError) && name.size() > extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            // No separator is added: "images\" gives "images\a.png", and an empty folder text
            // gives the bare name.
            files.push_back(folderText + name);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<uint64_t> FreeBytes(const std::string& pathText) {
    struct statvfs info {};
    if (statvfs(FileSystemPath(pathText.empty() ? "." : pathText).c_str(), &info) != 0) {
        return std::nullopt;
    }
    return uint64_t{info.f_bavail} * info.f_frsize;
}

std::optional<uint64_t> FileSize(const std::string& pathText) {
    struct stat info {};
    if (stat(FileSystemPath(pathText).c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(info.st_size);
}

}  // namespace orv::desktop
