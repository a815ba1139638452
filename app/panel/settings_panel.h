// The settings panel: the photo and video folders and the folder browser that picks them.
// User-interface thread.
#pragma once

#include <string>

class Fl_Widget;

namespace orv {

// Title of the folder browser.
constexpr const char* kFolderBrowserTitle = "请选择路径: ";

// "Setting": gives the panel the program's icon, shows it (modal: the other windows take no
// input meanwhile) and shows the two folders in its inputs.
void OnSetting(Fl_Widget* widget, void* data);
// The panel's "OK" and its close box: hide the panel. Nothing is checked or saved.
void OnSettingsOk(Fl_Widget* widget, void* data);
// The two "...": let the user pick a folder with ChooseFolder. A picked folder, with "/"
// appended, replaces photoFolder (videoFolder) and is shown in the input. Nothing picked
// keeps the folder; a folder the settings file could not keep is refused with a message and
// the folder stays as it was.
void OnChoosePhotoFolder(Fl_Widget* widget, void* data);
void OnChooseVideoFolder(Fl_Widget* widget, void* data);

// Shows the folder browser; the chosen file-system path, or "" when nothing was chosen.
std::string ChooseFolder();

}  // namespace orv
