#include "actions/snapshot/snapshot.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include <optional>
#include <string>

#include "actions/devices/capture_sizes.h"
#include "actions/snapshot/snapshot_image.h"
#include "actions/snapshot/snapshot_jpeg.h"
#include "display/frames/frame_step.h"
#include "platform/desktop/directories.h"
#include "platform/desktop/local_time.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/new_file.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr const char* kCaption = "Message";
// A display image that no camera frame filled is black: it is not saved as if it were a picture.
constexpr const char* kNoCameraPictureText =
    "The camera has sent no picture yet, so none was saved.";

// The enlargement entry of the selected capture-size button (0 when none enlarges).
int SelectedEnlargement() {
    Fl_Group* group = App().captureSizeGroup;
    int entry = 0;
    for (int i = 0; i < group->children(); ++i) {
        auto* button = static_cast<Fl_Button*>(group->child(i));
        const CaptureSizeEntry* size = FindCaptureSize(button->label());
        if (button->value() == 1 && size != nullptr && size->enlargement > 0) {
            entry = size->enlargement;
        }
    }
    return entry;
}

// JPEG at the image writer's default quality, as the ".jpg" ending asks.
bool WritePicture(const IplImage* picture, const char* path) {
    return WriteJpeg(picture, desktop::FileSystemPath(path).c_str());
}

}  // namespace

void OnSnapShot(Fl_Widget*, void*) {
    AppGlobals& app = App();
    if (app.photoFolder.empty()) {
        desktop::ShowMessageBox("ErrorPath!", kCaption);
        return;
    }
    if (!DisplayImageHoldsCameraPicture()) {
        desktop::ShowMessageBox(kNoCameraPictureText, kCaption);
        return;
    }
    int enlargement = SelectedEnlargement();
    char path[kPathBufferSize];
    if (!FormatSnapshotPath(app.photoFolder, desktop::LocalTimeNow(), path) ||
        !desktop::CreateFolderLastLevel(app.photoFolder)) {
        desktop::ShowMessageBox("ErrorPath!", kCaption);
        return;
    }
    BringDisplayImageUpToDate();
    IplImage* picture = CreateSnapshotImage(app.displayImage, enlargement);
    if (picture == nullptr) {
        desktop::ShowMessageBox("No picture to save yet.", kCaption);
        return;
    }
    std::optional<std::string> file = desktop::CreateNewFile(path, kPathBufferSize - 1);
    if (!file) {
        cvReleaseImage(&picture);
        desktop::ShowMessageBox("ErrorPath!", kCaption);
        return;
    }
    bool written = WritePicture(picture, file->c_str());
    cvReleaseImage(&picture);
    if (!written) {
        desktop::RemoveFile(*file);
    }
    desktop::ShowMessageBox(written ? "Complete" : "The picture could not be written.", kCaption);
}

}  // namespace orv
