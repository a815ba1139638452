/*
 * Runs the settings panel: a folder picked with a "..." button goes through JudgeChosenFolder and,
 * if taken, straight into App() and the input that shows it. "OK" therefore has nothing to apply
 * and only hides the window.
 */
#include "app/panel/settings_panel.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Input.H>

#include "app/panel/folder_choice.h"
#include "platform/desktop/folder_browser.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/program_icon.h"
#include "state/app_globals.h"

namespace orv {
namespace {

// folder refers to the string in App(), so assigning it changes the setting at once. After a
// cancelled or refused pick neither it nor the input is touched.
void ChooseInto(std::string& folder, Fl_File_Input* input) {
    const FolderChoice choice = JudgeChosenFolder(ChooseFolder());
    switch (choice.outcome) {
        case FolderChoice::Outcome::kKeep:
            return;
        case FolderChoice::Outcome::kRefuse:
            desktop::ShowMessageBox(choice.refusal, "Message");
            return;
        case FolderChoice::Outcome::kTake:
            folder = choice.folder;
            input->value(folder.c_str());
            return;
    }
}

}  // namespace

void OnSetting(Fl_Widget*, void*) {
    AppGlobals& app = App();
    desktop::SetProgramIcon(app.settingsWindow);
    app.settingsWindow->show();
    // Filled on each opening, since BuildWindows creates the inputs without text.
    app.photoFolderInput->value(app.photoFolder.c_str());
    app.videoFolderInput->value(app.videoFolder.c_str());
}

void OnSettingsOk(Fl_Widget*, void*) {
    App().settingsWindow->hide();
}

void OnChoosePhotoFolder(Fl_Widget*, void*) {
    AppGlobals& app = App();
    ChooseInto(app.photoFolder, app.photoFolderInput);
}

void OnChooseVideoFolder(Fl_Widget*, void*) {
    AppGlobals& app = App();
    ChooseInto(app.videoFolder, app.videoFolderInput);
}

std::string ChooseFolder() {
    return desktop::BrowseForFolder(kFolderBrowserTitle);
}

}  // namespace orv
