#include "platform/desktop/directories.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace orv::desktop {

std::string FileSystemPath(const std::string& text) {
    std::string path = text;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool CreateFolderLastLevel(const std::string& folderText) {
    std::string path = FileSystemPath(folderText);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        return false;
    }
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace orv::desktop
