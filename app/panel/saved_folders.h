// The photo and video folders as the settings file keeps them between runs.
#pragma once

#include <string>

#include "settings/settings_node.h"

namespace orv {

// The settings file, in the working folder.
constexpr const char* kSettingsFileName = "sav.orvc";

struct Folders {
    std::string photo;
    std::string video;
};

// Takes the folders from a loaded tree only when its root has exactly two children: the photo
// folder from the first if it is named exactly "ImagePath", the video folder from the second if
// it is named exactly "VideoPath". A folder not taken keeps its value in folders.
void RestoreFolders(const SettingsNode& root, Folders* folders);

// The tree that is saved: a root with "ImagePath" and "VideoPath", in that order.
SettingsNode FoldersTree(const Folders& folders);

}  // namespace orv
