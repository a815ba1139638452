// Folder and path texts. The program keeps folder texts as the user or the settings file gave
// them; '\' in such a text is a path separator here ("images\" names the folder images in the
// working directory) and is converted only when the file system is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::desktop {

// The text with every '\' turned into '/'.
std::string FileSystemPath(const std::string& text);

// Creates the last level of the folder that folderText names (its parents must exist). True
// when the folder exists afterwards, whether made now or before.
bool CreateFolderLastLevel(const std::string& folderText);

// The regular files directly in the folder that folderText names whose names end with
// extension, as path texts (folderText followed by the name), sorted by name. Empty when the
// folder does not exist or cannot be read.
std::vector<std::string> FilesInFolder(const std::string& folderText, const std::string& extension);

// Bytes that an unprivileged writer can still write on the file system that holds the path
// text's file or folder; nothing when it cannot be asked.
std::optional<uint64_t> FreeBytes(const std::string& pathText);

// The size of the file that the path text names; nothing when it cannot be read.
std::optional<uint64_t> FileSize(const std::string& pathText);

}  // namespace orv::desktop
