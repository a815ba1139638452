#include "actions/snapshot/snapshot.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include <chrono>
#include <optional>
#include <string>

#include "actions/devices/capture_sizes.h"
#include "actions/snapshot/snapshot_image.h"
#include "actions/snapshot/snapshot_jpeg.h"
#include "display/frames/frame_step.h"
#include "platform/desktop/directories.h"
#include "platform/desktop/disk_flush.h"
#include "platform/desktop/local_time.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/new_file.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr const char* kCaption = "Message";
constexpr const char* kNotWrittenText = "The picture could not be written.";
constexpr const char* kNotYetOnDiskText =
    "The picture is written, but the disk has not yet confirmed that it holds it.";
// How long the user waits for the disk to take a written picture before being told.
constexpr auto kFlushLimit = std::chrono::seconds(5);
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

enum class Saved { kOnDisk, kNotWritten, kNotYetOnDisk };

// JPEG at the image writer's default quality, as the ".jpg" ending asks, put on the disk with
// its folder entry before the user is told it is saved.
Saved WritePicture(const IplImage* picture, const std::string& path) {
    const std::string file = desktop::FileSystemPath(path);
    if (!WriteJpeg(picture, file.c_str())) {
        return Saved::kNotWritten;
    }
    switch (desktop::FlushWithin(file, desktop::FlushParts::kFileAndFolders, kFlushLimit)) {
        case desktop::FlushOutcome::kOnDisk:
            return Saved::kOnDisk;
        case desktop::FlushOutcome::kStillGoing:
            return Saved::kNotYetOnDisk;
        case desktop::FlushOutcome::kFailed:
            break;
    }
    return Saved::kNotWritten;
}

const char* SavedText(Saved saved) {
    switch (saved) {
        case Saved::kOnDisk:
            return "Complete";
        case Saved::kNotYetOnDisk:
            return kNotYetOnDiskText;
        case Saved::kNotWritten:
            break;
    }
    return kNotWrittenText;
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
    const Saved saved = WritePicture(picture, *file);
    cvReleaseImage(&picture);
    if (saved == Saved::kNotWritten) {
        desktop::RemoveFile(*file);
    }
    desktop::ShowMessageBox(SavedText(saved), kCaption);
}

}  // namespace orv
