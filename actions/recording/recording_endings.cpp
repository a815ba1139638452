#include "actions/recording/recording_endings.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <cstdint>
#include <optional>
#include <string>

#include "actions/recording/recording_control.h"
#include "actions/recording/recording_repair.h"
#include "capture/orv_camera.h"
#include "platform/desktop/directories.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/new_file.h"
#include "platform/media/graph/graph.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr double kWatchSeconds = 0.25;
// The recording graph's camera filter (capture/recording_graph.cpp).
constexpr const char* kVideoSourceName = "Source";
// A recording stops while the disk can still take what the end of the file needs: what the
// graph holds on its way to the file (a few seconds of it) and the index.
constexpr uint64_t kSpareBytes = 2u << 20;
constexpr double kDrainSecondsToKeep = 4.0;

// How fast the running recording's file grows; user-interface thread only.
struct GrowthWatch {
    uint64_t lastSize = 0;
    double bytesPerSecond = 0;
};
GrowthWatch growth;

std::string FileName(const std::string& pathText) {
    const size_t separator = pathText.find_last_of("/\\");
    return separator == std::string::npos ? pathText : pathText.substr(separator + 1);
}

bool RecordingRuns() {
    const AppGlobals& app = App();
    return app.camera != nullptr && app.camera->recordCallback != nullptr &&
           app.recordButton->value() == 1;
}

// True when the disk will soon have no room left for the rest of the file.
bool DiskNearlyFull(const std::string& pathText) {
    const uint64_t size = desktop::FileSize(pathText).value_or(growth.lastSize);
    const double grown = size > growth.lastSize ? double(size - growth.lastSize) : 0.0;
    growth.bytesPerSecond = 0.5 * growth.bytesPerSecond + 0.5 * grown / kWatchSeconds;
    growth.lastSize = size;
    std::optional<uint64_t> free = desktop::FreeBytes(pathText);
    return free &&
           double(*free) < double(kSpareBytes) + kDrainSecondsToKeep * growth.bytesPerSecond;
}

// Why the running recording has to end now; "" while it may go on.
std::string ReasonToEnd() {
    const AppGlobals& app = App();
    const std::shared_ptr<media::Graph>& graph = app.camera->graph;
    if (graph != nullptr && graph->HasFailed()) {
        const std::string error = graph->ErrorMessage();
        return "The recording stopped: " +
               (error.empty() ? std::string("the graph failed.") : error);
    }
    if (DiskNearlyFull(app.recordingPath)) {
        return "The recording stopped: the disk of the video folder is nearly full.";
    }
    return "";
}

void CheckRecording(void*) {
    if (!RecordingRuns()) {
        return;
    }
    const std::string reason = ReasonToEnd();
    if (reason.empty()) {
        Fl::repeat_timeout(kWatchSeconds, CheckRecording);
        return;
    }
    const std::string path = App().recordingPath;
    const std::shared_ptr<media::Graph>& graph = App().camera->graph;
    const bool cameraLost =
        graph != nullptr && graph->HasFailed() && graph->FailedFilterName() == kVideoSourceName;
    App().recordButton->value(0);
    const bool complete = StopRecording();
    // This box tells of the lost camera; the preview rebuilt on the same device would only
    // say it again.
    if (cameraLost && App().camera != nullptr) {
        App().camera->stopReported = true;
    }
    desktop::ShowMessageBox(reason + "\n" + KeptFileText(path, complete), "");
}

}  // namespace

void WatchRecording() {
    growth = GrowthWatch{};
    Fl::remove_timeout(CheckRecording);
    Fl::add_timeout(kWatchSeconds, CheckRecording);
}

bool CompleteRecordingFile() {
    AppGlobals& app = App();
    desktop::ReleaseFileLock(&app.recordingFileLock);
    const std::string path = desktop::FileSystemPath(app.recordingPath);
    app.recordingPath.clear();
    return !path.empty() && RepairRecordingNow(path);
}

std::string KeptFileText(const std::string& pathText, bool complete) {
    return "The file " + FileName(pathText) +
           (complete ? " holds everything recorded until then."
                     : " could not be completed now; it is repaired at the next start if the "
                       "disk has room for it then.");
}

}  // namespace orv
