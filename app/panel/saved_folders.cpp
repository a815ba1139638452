/*
 * Converts the two folders to and from a settings tree in which the order of the children counts
 * as much as their names.
 */
#include "app/panel/saved_folders.h"

namespace orv {

void RestoreFolders(const SettingsNode& root, Folders* folders) {
    if (root.children.size() != 2) {
        return;
    }
    // With the two children swapped, neither name matches and both folders stay unchanged.
    if (root.children[0].name == "ImagePath") {
        folders->photo = root.children[0].value;
    }
    if (root.children[1].name == "VideoPath") {
        folders->video = root.children[1].value;
    }
}

SettingsNode FoldersTree(const Folders& folders) {
    SettingsNode root;
    SetByPath(root, "ImagePath", folders.photo);
    SetByPath(root, "VideoPath", folders.video);
    return root;
}

}  // namespace orv
