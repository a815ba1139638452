// The process's device monitor: its bus is read by a synchronous handler, so that no main loop
// is needed and each change is passed on from the thread that posted it.
#include "platform/media/devices/device_watch.h"
#include "platform/media/devices/watched_devices.h"

#include <gst/gst.h>

#include <mutex>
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

void StopWatchingDevices() {
    Watch& watch = TheWatch();
    GstDeviceMonitor* monitor = nullptr;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        std::swap(monitor, watch.monitor);
        watch.changed = nullptr;
    }
    if (monitor != nullptr) {
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
    }
}

}  // namespace orv::media
