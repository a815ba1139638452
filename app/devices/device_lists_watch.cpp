#include "app/devices/device_lists_watch.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>

#include <atomic>
#include <utility>

#include "actions/devices/device_choices.h"
#include "actions/devices/device_switching.h"
#include "app/devices/device_lists.h"
#include "platform/media/devices/device_watch.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr double kBusyRetrySeconds = 0.1;

// Set by the media framework's threads when a device came or went, cleared by the refill on
// the user-interface thread: a burst of changes wakes that thread once.
std::atomic<bool> changePending{false};
// Whether the choices show the lists yet (user-interface thread).
bool listsShown = false;

void RefillDeviceLists();

void RefillLater(void*) {
    RefillDeviceLists();
}

// User-interface thread, from the event loop.
void RefillDeviceLists() {
    if (!listsShown) {
        return;  // ShowStartupDeviceLists looks at changePending
    }
    if (DeviceListsBusy()) {
        Fl::remove_timeout(RefillLater);
        Fl::add_timeout(kBusyRetrySeconds, RefillLater);
        return;
    }
    changePending.store(false);
    AppGlobals& app = App();
    RefillDeviceChoice(app.videoDeviceChoice, &ShownVideoDevices(),
                       ListCatalogue(media::DeviceCategory::VideoInput));
    RefillDeviceChoice(app.audioDeviceChoice, &ShownAudioDevices(),
                       ListCatalogue(media::DeviceCategory::AudioInput));
    ReopenReturnedCamera();
}

void RefillAwoken(void*) {
    RefillDeviceLists();
}

// Any thread of the media framework.
void NoteChange() {
    if (!changePending.exchange(true)) {
        Fl::awake(RefillAwoken, nullptr);
    }
}

void ShowList(Fl_Choice* choice, ShownDevices* shown, std::vector<DeviceEntry> entries) {
    choice->clear();
    FillChoice(choice, entries, ItemTextRule::kShowAsIs);
    shown->items = std::move(entries);
    if (!shown->items.empty()) {
        choice->value(0);
    }
}

}  // namespace

void StartDeviceListWatch() {
    media::WatchDevices(NoteChange);
}

void ShowStartupDeviceLists(std::vector<DeviceEntry> videoDevices,
                            std::vector<DeviceEntry> audioDevices) {
    AppGlobals& app = App();
    ShowList(app.videoDeviceChoice, &ShownVideoDevices(), std::move(videoDevices));
    ShowList(app.audioDeviceChoice, &ShownAudioDevices(), std::move(audioDevices));
    listsShown = true;
    if (changePending.load()) {
        Fl::awake(RefillAwoken, nullptr);
    }
}

void StopDeviceListWatch() {
    media::StopWatchingDevices();
}

}  // namespace orv
