// Files of one folder reached through the folder's own descriptor: a name found in the folder
// is a name in it, never a path, and no symbolic link is followed. Nothing here opens anything
// outside the folder for writing. Any thread; each call stands alone.
#pragma once

#include <string>
#include <vector>

#include <sys/stat.h>

namespace orv::media {

// Opens the folder that path names (a file-system path; the folder itself may be reached
// through a link, as the user chose it); -1 when it cannot be opened. The caller closes it.
int OpenFolder(const std::string& path);

// The names of the entries of the folder that end with suffix (compared as bytes, whatever the
// letter case) and are regular files, not links; sorted.
std::vector<std::string> RegularFilesEndingWith(int folder, const std::string& suffix);

// Opens the regular file called name in the folder for reading; -1 for a link, a folder, a
// device or a pipe, or when it cannot be opened. Fills *info from the open file.
int OpenRegularFile(int folder, const std::string& name, struct stat* info);

// A new file in the folder under a name of its own that did not exist before (a hidden name
// that never ends with ".avi"), open for reading and writing, readable by its owner only.
struct NewFile {
    int fd = -1;  // -1 when none could be made
    std::string name;
};
NewFile CreateNewFile(int folder);

// True when name is the name CreateNewFile gives.
bool IsNewFileName(const std::string& name);

// Removes the new file called name from the folder at folderPath (a file-system path), for a
// repair that was ended before it could; nothing else is ever removed.
void RemoveNewFile(const std::string& folderPath, const std::string& name);

// Gives the open file the owner, group, mode and times that info holds; false when one of them
// cannot be given (the owner of another user's file, say).
bool TakeOverOwnerModeAndTimes(int fd, const struct stat& info);

// True when the entry called name is still the file that info describes (same device and
// inode, not replaced by a link).
bool StillTheSameEntry(int folder, const std::string& name, const struct stat& info);

}  // namespace orv::media
