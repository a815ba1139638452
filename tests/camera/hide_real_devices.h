// Camera tests see the project's test devices only. The GStreamer in use ignores
// GST_PLUGIN_FEATURE_RANK for device providers, so the real ones (V4L2, PulseAudio, ALSA, ...)
// are taken out of this process's registry before the first test runs. Include this header in
// exactly one source of a test executable.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/media/media.h"

namespace orv::test {

class RealDevicesHidden : public ::testing::Environment {
  public:
    void SetUp() override {
        media::Initialize();
        GstRegistry* registry = gst_registry_get();
        GList* providers =
            gst_registry_get_feature_list(registry, GST_TYPE_DEVICE_PROVIDER_FACTORY);
        for (GList* item = providers; item != nullptr; item = item->next) {
            auto* feature = GST_PLUGIN_FEATURE(item->data);
            if (std::strcmp(GST_OBJECT_NAME(feature), "orvtestdeviceprovider") != 0) {
                gst_registry_remove_feature(registry, feature);
            }
        }
        gst_plugin_feature_list_free(providers);
    }
};

inline ::testing::Environment* const kRealDevicesHidden =
    ::testing::AddGlobalTestEnvironment(new RealDevicesHidden);

}  // namespace orv::test
