#include "capture/property_pages.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "capture/orv_camera.h"
#include "capture/property_frame.h"
#include "platform/media/filter_settings/filter_settings.h"
#include "state/app_globals.h"

namespace orv {
namespace {

// A worker's wish for a frame. The settings move to the frame when it opens.
struct FrameRequest {
    std::unique_ptr<media::FilterSettings> settings;
    bool opened = false;
    bool closed = false;
};

using RequestHandle = std::shared_ptr<FrameRequest>;
using UnopenedFrames =
    std::vector<std::pair<RequestHandle, std::unique_ptr<media::FilterSettings>>>;

// The requests of the workers that wait now. Workers add theirs and sleep until it is closed;
// the user-interface thread opens the frames and closes the requests.
class FrameRequests {
  public:
    // Worker: null when the program is ending and opens no more frames.
    RequestHandle Add(std::unique_ptr<media::FilterSettings> settings) {
        std::lock_guard<std::mutex> guard(lock_);
        if (ending_) {
            return nullptr;
        }
        auto request = std::make_shared<FrameRequest>();
        request->settings = std::move(settings);
        live_.push_back(request);
        return request;
    }

    // Worker: sleeps until the request is closed, then forgets it.
    void WaitUntilClosed(const RequestHandle& request) {
        std::unique_lock<std::mutex> guard(lock_);
        closedChanged_.wait(guard, [&] { return request->closed; });
        live_.erase(std::find(live_.begin(), live_.end(), request));
    }

    // User-interface thread: the settings of every request whose frame is still to open; they
    // count as open now.
    UnopenedFrames TakeUnopened() {
        std::lock_guard<std::mutex> guard(lock_);
        UnopenedFrames unopened;
        for (const RequestHandle& request : live_) {
            if (!request->opened && !request->closed) {
                request->opened = true;
                unopened.emplace_back(request, std::move(request->settings));
            }
        }
        return unopened;
    }

    // The request's frame has closed, or will not open.
    void Close(const RequestHandle& request) {
        std::lock_guard<std::mutex> guard(lock_);
        request->closed = true;
        closedChanged_.notify_all();
    }

    // User-interface thread, at the program's end: closes every request, open or not.
    void EndAll() {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
        for (const RequestHandle& request : live_) {
            request->closed = true;
        }
        closedChanged_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable closedChanged_;
    std::vector<RequestHandle> live_;
    bool ending_ = false;
};

FrameRequests& Requests() {
    static auto* requests = new FrameRequests();  // never destroyed: workers may still use it
    return *requests;
}

// The workers started so far; only the user-interface thread touches the list. Never
// destroyed, so that no way out of the process meets a worker still to be joined.
std::vector<std::thread>& Workers() {
    static auto* workers = new std::vector<std::thread>();
    return *workers;
}

// User-interface thread, woken by a worker: opens the frames asked for.
void OpenRequestedFrames(void*) {
    for (auto& [request, settings] : Requests().TakeUnopened()) {
        OpenPropertyFrame(std::move(settings), [request = request] { Requests().Close(request); });
    }
}

void EnableSourceControls(void*) {
    App().propertyButton->activate();
    App().videoDeviceChoice->activate();
}

void EnableCompressorChoice(void*) {
    App().videoCompressorChoice->activate();
}

}  // namespace

void ShowPropertyPages(const media::Filter& filter) {
    std::unique_ptr<media::FilterSettings> settings = media::FilterSettings::Open(filter);
    if (settings == nullptr) {
        return;
    }
    RequestHandle request = Requests().Add(std::move(settings));
    if (request == nullptr) {
        return;
    }
    if (Fl::awake(OpenRequestedFrames, nullptr) != 0) {
        Requests().Close(request);  // the toolkit's queue is full: no frame this time
    }
    Requests().WaitUntilClosed(request);
}

void ShowSourcePages(const media::Filter& videoSource) {
    ShowPropertyPages(videoSource);
}

void ShowCompressorPages(const media::Filter& videoCompressor) {
    ShowPropertyPages(videoCompressor);
}

void SourcePagesThread(media::Filter videoSource) {
    ShowSourcePages(videoSource);
    Fl::awake(EnableSourceControls, nullptr);
}

void CompressorPagesThread(media::Filter videoCompressor) {
    ShowCompressorPages(videoCompressor);
    videoCompressor.reset();  // the temporary goes once its frame has closed
    Fl::awake(EnableCompressorChoice, nullptr);
}

void OnProperty(Fl_Widget*, void*) {
    AppGlobals& app = App();
    app.propertyButton->deactivate();
    app.videoDeviceChoice->deactivate();
    media::Filter source = app.camera != nullptr ? app.camera->videoSource : nullptr;
    Workers().emplace_back(SourcePagesThread, std::move(source));
}

void OnCompressorSetup(Fl_Widget*, void*) {
    AppGlobals& app = App();
    app.videoCompressorChoice->deactivate();
    media::Filter compressor;
    if (app.camera != nullptr) {
        if (app.recordButton->value() != 0) {
            compressor = app.camera->videoCompressor;  // the recording's own
        } else if (app.videoCompressorChoice->value() >= 0) {
            app.camera->BindVideoCompressor(app.videoCompressorChoice->value(), &compressor);
        }
    }
    Workers().emplace_back(CompressorPagesThread, std::move(compressor));
}

void EndPropertyPages() {
    Requests().EndAll();
    for (std::thread& worker : Workers()) {
        worker.join();
    }
    Workers().clear();
}

}  // namespace orv
