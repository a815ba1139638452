// The process's device monitor: its bus is read by a synchronous handler, so that no main loop
// is needed and each change is passed on from the thread that posted it.
#include "platform/media/devices/device_watch.h"
#include "platform/media/devices/watched_devices.h"

#include <gst/gst.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/media/media.h"

namespace orv::media {
namespace {

struct Watch {
    std::mutex lock;  // guards everything below; held while changed runs
    GstDeviceMonitor* monitor = nullptr;
    DevicesChanged changed;
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

// The thread of whoever posted: a provider's own thread, or the thread that started the
// monitor for the devices a provider finds when it starts.
GstBusSyncReply PassOnChange(GstBus* /*bus*/, GstMessage* message, gpointer data) {
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED ||
        type == GST_MESSAGE_DEVICE_CHANGED) {
        auto* watch = static_cast<Watch*>(data);
        std::lock_guard<std::mutex> guard(watch->lock);
        if (watch->changed) {
            watch->changed();
        }
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace

std::optional<std::vector<GstDevice*>> WatchedDevices(const char* deviceClass) {
    Watch& watch = TheWatch();
    GstDeviceMonitor* monitor = nullptr;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        if (watch.monitor == nullptr) {
            return std::nullopt;
        }
        monitor = GST_DEVICE_MONITOR(gst_object_ref(watch.monitor));
    }
    std::vector<GstDevice*> devices;
    GList* listed = gst_device_monitor_get_devices(monitor);
    for (GList* item = listed; item != nullptr; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        if (gst_device_has_classes(device, deviceClass)) {
            devices.push_back(device);
        } else {
            gst_object_unref(device);
        }
    }
    g_list_free(listed);
    gst_object_unref(monitor);
    return devices;
}

bool WatchDevices(DevicesChanged changed) {
    Initialize();
    Watch& watch = TheWatch();
    GstDeviceMonitor* monitor = nullptr;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        if (watch.monitor != nullptr) {
            return false;
        }
        // The changes that providers post while they start come before the first listing.
        watch.monitor = monitor = gst_device_monitor_new();
        watch.changed = std::move(changed);
    }
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(monitor);
    gst_bus_set_sync_handler(bus, PassOnChange, &watch, nullptr);
    gst_object_unref(bus);
    if (gst_device_monitor_start(monitor)) {
        return true;
    }
    StopWatchingDevices();
    return false;
}

bool StopWatchingDevices(std::chrono::milliseconds limit) {
    Watch& watch = TheWatch();
    GstDeviceMonitor* monitor = nullptr;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        std::swap(monitor, watch.monitor);
        watch.changed = nullptr;
    }
    if (monitor == nullptr) {
        return true;
    }
    // A provider that is left stopping must not reach the watch, which ends with the process.
    GstBus* bus = gst_device_monitor_get_bus(monitor);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    struct Stopping {
        std::mutex lock;
        std::condition_variable done;
        bool stopped = false;
    };
    auto stopping = std::make_shared<Stopping>();
    std::thread([monitor, stopping] {
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
        std::lock_guard<std::mutex> guard(stopping->lock);
        stopping->stopped = true;
        stopping->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(stopping->lock);
    return stopping->done.wait_for(guard, limit, [&stopping] { return stopping->stopped; });
}

}  // namespace orv::media
