/*
 * Lays out the program's windows from FLTK widgets at fixed pixel positions and ties their buttons
 * to callbacks. FLTK adds a new widget to the current group, and constructing a group or window
 * makes it current, so statement order decides the parent. A group opened here must be closed with
 * end() before its sibling is made. Positions count from the window's corner, not from the
 * surrounding frame. The Build functions keep pointers in App(), while a parent owns its children
 * and deletes them with itself.
 */
#include "app/build_windows.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>

#include "actions/devices/device_switching.h"
#include "actions/recording/recording_control.h"
#include "actions/snapshot/snapshot.h"
#include "actions/snapshot/timer_shot.h"
#include "app/logo_image.h"
#include "app/panel/settings_panel.h"
#include "app/window_callbacks.h"
#include "capture/property_pages.h"
#include "display/stamp/show_time.h"
#include "display/window/video_window.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr Fl_Align kGroupLabelAlign = FL_ALIGN_TOP | FL_ALIGN_LEFT | FL_ALIGN_INSIDE;  // 21
constexpr Fl_Align kChoiceLabelAlign = FL_ALIGN_TOP | FL_ALIGN_LEFT;                   // 5

struct RoundButtonRow {
    const char* label;
    int y;
};

// y counts from the top of the window: the first row, 143, lies 43 below the frame's top at 100,
// and the last ends at 462, above the frame's bottom at 471. The order matters, since
// BuildCaptureSizeGroup turns on the first.
constexpr RoundButtonRow kCaptureSizeRows[] = {
    {"100K", 143},   {"300K", 177},   {"480K", 211},   {"1.3 MP", 246}, {"2.0 MP", 280},
    {"3.0 MP", 314}, {"4.0 MP", 349}, {"5.0 MP", 383}, {"6.0 MP", 417}, {"8.0 MP", 452}};

// FLTK keeps the label pointer without copying the text, so label must outlive the button, as
// string literals do. With a null callback FLTK's default one stays in place.
Fl_Button* MakeTopButton(int x, const char* label, Fl_Callback* callback) {
    auto* button = new Fl_Button(x, 4, 90, 30, label);
    button->box(FL_GTK_UP_BOX);
    if (callback != nullptr) {
        button->callback(callback);
    }
    return button;
}

// The returned group is still open: widgets made next become its children until the caller calls
// end() on it.
Fl_Group* MakeFramedGroup(int x, int y, int w, int h, const char* label, Fl_Align align) {
    auto* group = new Fl_Group(x, y, w, h, label);
    group->box(FL_GTK_UP_BOX);
    group->align(align);
    return group;
}

Fl_Choice* MakeChoice(int x, const char* label, Fl_Callback* callback) {
    auto* choice = new Fl_Choice(x, 61, 140, 26, label);
    choice->box(FL_GTK_UP_BOX);
    choice->down_box(FL_GTK_UP_BOX);
    choice->align(kChoiceLabelAlign);
    if (callback != nullptr) {
        choice->callback(callback);
    }
    return choice;
}

Fl_Round_Button* MakeRoundButton(int x, int y, int w, int h, const char* label,
                                 Fl_Callback* callback) {
    auto* button = new Fl_Round_Button(x, y, w, h, label);
    button->down_box(FL_ROUND_DOWN_BOX);
    if (callback != nullptr) {
        button->callback(callback);
    }
    return button;
}

Fl_Button* MakePanelButton(int x, int y, int w, int h, const char* label, Fl_Callback* callback) {
    auto* button = new Fl_Button(x, y, w, h, label);
    button->box(FL_GTK_UP_BOX);
    button->down_box(FL_GTK_DOWN_BOX);
    if (callback != nullptr) {
        button->callback(callback);
    }
    return button;
}

Fl_File_Input* MakeFolderInput(int x, int y, int w, int h) {
    auto* input = new Fl_File_Input(x, y, w, h);
    input->box(FL_GTK_UP_BOX);
    // An inactive input takes no typing, so its text changes only when code calls value().
    input->deactivate();
    return input;
}

void BuildVideoPositionGroup(AppGlobals& app) {
    app.videoPositionGroup = MakeFramedGroup(24, 481, 100, 109, "Video Position", kGroupLabelAlign);
    // value() only sets the mark and does not run the callback, so no video window is recreated
    // while the widgets are being built.
    MakeRoundButton(43, 525, 81, 34, "default", RecreateVideoWindow)->value(1);
    MakeRoundButton(43, 555, 81, 34, "outside", RecreateVideoWindow);
    app.videoPositionGroup->end();
}

void BuildCaptureSizeGroup(AppGlobals& app) {
    app.captureSizeGroup = MakeFramedGroup(24, 100, 100, 371, "Capture Size", kGroupLabelAlign);
    for (const RoundButtonRow& row : kCaptureSizeRows) {
        MakeRoundButton(35, row.y, 50, 10, row.label, OnCaptureSize);
    }
    // child(0) is the "100K" button, because the loop is the first to add children to this group;
    // a widget made before it would be taken instead.
    static_cast<Fl_Button*>(app.captureSizeGroup->child(0))->value(1);
    app.captureSizeGroup->end();
}

void BuildTopRow(AppGlobals& app) {
    // Fills the gap between the two device frames: the left one ends at 23 + 367 = 390 and the
    // right one starts at 410.
    app.countdownBox = new Fl_Box(390, 71, 20, 25);
    app.countdownBox->labelcolor(1);
    app.countdownBox->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);

    app.recordButton = MakeTopButton(23, "Record", OnRecord);
    app.recordButton->type(FL_TOGGLE_BUTTON);
    // The callback runs as soon as the press flips the state, not on release; dragging off the
    // button while holding flips it back and calls OnRecord again.
    app.recordButton->when(FL_WHEN_CHANGED);
    app.snapShotButton = MakeTopButton(133, "Snap shot", OnSnapShot);
    app.timerShotButton = MakeTopButton(244, "Timer shot", OnTimerShot);
    app.settingButton = MakeTopButton(354, "Setting", OnSetting);
    app.propertyButton = MakeTopButton(465, "Property", OnProperty);
    app.showTimeButton = MakeTopButton(575, "Show Time", OnShowTime);
    app.showTimeButton->type(FL_TOGGLE_BUTTON);
    MakeTopButton(686, "About", OnAbout);
}

void BuildDeviceRows(AppGlobals& app) {
    MakeFramedGroup(23, 40, 367, 56, nullptr, kChoiceLabelAlign);
    app.videoDeviceChoice = MakeChoice(38, "Video Device", OnVideoDevice);
    app.videoCompressorChoice = MakeChoice(188, "Video Compressor", OnCompressorChoice);
    app.compressorSetupButton = new Fl_Button(340, 61, 38, 26, "...");
    app.compressorSetupButton->callback(OnCompressorSetup);
    // The frame's pointer was not kept, so it is reached as the current group. Without this end()
    // the right-hand frame would become a child of the left one.
    Fl_Group::current()->end();

    MakeFramedGroup(410, 40, 367, 56, nullptr, kChoiceLabelAlign);
    app.audioDeviceChoice = MakeChoice(426, "Audio Device", nullptr);
    app.audioCompressorChoice = MakeChoice(619, "Audio Compressor", OnCompressorChoice);
    Fl_Group::current()->end();
}

void BuildMainWindow(AppGlobals& app) {
    app.mainWindow = new Fl_Double_Window(800, 600, "Orvanta");
    app.mainWindow->box(FL_GTK_UP_BOX);
    app.videoBox = new Fl_Box(127, 100, 650, 490);
    app.videoBox->box(FL_GTK_UP_BOX);
    BuildVideoPositionGroup(app);
    BuildCaptureSizeGroup(app);
    BuildTopRow(app);
    BuildDeviceRows(app);
    app.mainWindow->end();
}

void BuildSettingsWindow(AppGlobals& app) {
    app.settingsWindow = new Fl_Double_Window(653, 315);
    // Must come before show(); while this window is shown, the control window gets no input.
    app.settingsWindow->set_modal();
    app.settingsWindow->callback(OnSettingsOk);  // the close box hides it, as "OK" does

    MakeFramedGroup(15, 35, 615, 80, "Set photo path", kChoiceLabelAlign);
    app.photoFolderInput = MakeFolderInput(30, 60, 455, 40);
    MakePanelButton(525, 60, 65, 40, "...", OnChoosePhotoFolder);
    Fl_Group::current()->end();

    MakePanelButton(525, 265, 95, 30, "OK", OnSettingsOk);

    MakeFramedGroup(15, 150, 615, 95, "Set video path", kChoiceLabelAlign);
    app.videoFolderInput = MakeFolderInput(35, 179, 450, 40);
    MakePanelButton(525, 177, 65, 45, "...", OnChooseVideoFolder);
    Fl_Group::current()->end();

    app.settingsWindow->end();
}

void BuildAboutWindow(AppGlobals& app) {
    app.aboutWindow = new Fl_Double_Window(396, 152, "About");
    app.aboutWindow->set_modal();

    auto* ok = new Fl_Button(275, 10, 100, 25, "OK");
    ok->box(FL_GTK_UP_BOX);
    ok->callback(OnAboutOk);

    app.logoImage = LogoImage();
    auto* logo = new Fl_Box(45, 57, 50, 38);
    logo->image(app.logoImage);

    auto* name = new Fl_Box(103, 44, 185, 30, "Orvanta");
    name->align(FL_ALIGN_INSIDE);
    new Fl_Box(103, 70, 185, 30, "Version: 2.0.0");

    app.aboutWindow->end();
}

}  // namespace

void BuildWindows() {
    AppGlobals& app = App();
    BuildMainWindow(app);
    BuildSettingsWindow(app);
    BuildAboutWindow(app);
}

}  // namespace orv
