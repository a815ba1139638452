// Finding a setting of a filter by its name, for tests of the settings layer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/media/filter_settings.h"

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

}  // namespace orv::test
