// The program-wide state record. Every field lives for the whole process and is used on the
// user-interface thread only, unless a field's comment says otherwise.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include <string>

class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Double_Window;
class Fl_File_Input;
class Fl_Group;
class Fl_RGB_Image;

namespace orv {

class Orv_Camera;

constexpr int kTextBufferSize = 260;

struct AppGlobals {
    // Capture and timing state.
    int captureWidth = 320;
    int captureHeight = 240;
    int timerCountdown = -1;    // -1 idle, 5..0 while a timer shot counts down
    int lastCountdownTick = 0;  // process-clock ms of the last countdown step
    int lastFrameTick = 0;      // process-clock ms of the last frame step
    char countdownText[kTextBufferSize] = {};
    char timeText[kTextBufferSize] = {};

    // Camera, images and font. camera and displayImage are owned here and may be null.
    Orv_Camera* camera = nullptr;
    IplImage* displayImage = nullptr;
    unsigned int videoTexture = 0;
    CvFont overlayFont = {};

    // The running recording's file: its path text, and a descriptor that holds the file locked
    // while it is written (so that a repair of unfinished files leaves it alone); "" and -1
    // while no recording runs.
    std::string recordingPath;
    int recordingFileLock = -1;

    // Folders; each carries its own trailing separator and may be empty.
    std::string photoFolder = "images\\";
    std::string videoFolder = "videos\\";

    // Widgets, created by BuildWindows and never destroyed before the process ends.
    Fl_Double_Window* mainWindow = nullptr;
    Fl_Box* videoBox = nullptr;
    Fl_Group* videoPositionGroup = nullptr;
    Fl_Group* captureSizeGroup = nullptr;
    Fl_Box* countdownBox = nullptr;
    Fl_Button* recordButton = nullptr;
    Fl_Button* snapShotButton = nullptr;
    Fl_Button* timerShotButton = nullptr;
    Fl_Button* settingButton = nullptr;
    Fl_Button* propertyButton = nullptr;
    Fl_Button* showTimeButton = nullptr;
    Fl_Choice* videoDeviceChoice = nullptr;
    Fl_Choice* videoCompressorChoice = nullptr;
    Fl_Button* compressorSetupButton = nullptr;
    Fl_Choice* audioDeviceChoice = nullptr;
    Fl_Choice* audioCompressorChoice = nullptr;
    Fl_Double_Window* settingsWindow = nullptr;
    Fl_File_Input* photoFolderInput = nullptr;
    Fl_File_Input* videoFolderInput = nullptr;
    Fl_Double_Window* aboutWindow = nullptr;
    Fl_RGB_Image* logoImage = nullptr;
};

// The one instance.
AppGlobals& App();

}  // namespace orv
