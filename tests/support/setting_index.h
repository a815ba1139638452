// Finding a setting of a filter by its name, and a compressor by its name in the catalogue, for
// tests of the settings layer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/filter_settings/filter_settings.h"
#include "platform/media/media.h"

namespace orv::test {

// The position of the setting called name; a test failure (and 0) when there is none.
inline size_t SettingIndex(const media::FilterSettings& settings, const std::string& name) {
    for (size_t i = 0; i < settings.Settings().size(); ++i) {
        if (settings.Settings()[i].name == name) {
            return i;
        }
    }
    ADD_FAILURE() << "no setting " << name;
    return 0;
}

// The catalogue position of the video compressor called friendlyName; -1 when there is none.
inline int CompressorIndex(const std::string& friendlyName) {
    media::Initialize();
    std::vector<media::DeviceDescription> compressors =
        media::ListDevices(media::DeviceCategory::VideoCompressor);
    for (size_t i = 0; i < compressors.size(); ++i) {
        if (compressors[i].friendlyName == friendlyName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace orv::test
