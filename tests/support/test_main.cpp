// Entry point of every test executable: gives the run its own folder and GStreamer set-up
// before any test starts, and removes the folder afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/sanitizer_defaults.h"
#include "tests/support/test_env.h"

namespace {

// Real device providers are hidden so that only the project's test devices are seen, whatever
// hardware or sound server the machine has.
constexpr const char* kHiddenProviders =
    "v4l2deviceprovider:NONE,pulsedeviceprovider:NONE,alsadeviceprovider:NONE,"
    "pipewiredeviceprovider:NONE,decklinkdeviceprovider:NONE,osxaudiodeviceprovider:NONE";

void PrepareEnvironment() {
    const std::string& folder = orv::test::RunFolder();
    setenv("GST_REGISTRY", (folder + "/gst-registry.bin").c_str(), 1);
    setenv("GST_PLUGIN_PATH", ORV_TEST_PLUGIN_DIR, 1);
    setenv("GST_PLUGIN_FEATURE_RANK", kHiddenProviders, 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    if (chdir(folder.c_str()) != 0) {
        std::abort();
    }
}

}  // namespace

int main(int argc, char** argv) {
    PrepareEnvironment();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (std::getenv("ORV_KEEP_TEST_FILES") == nullptr) {
        std::error_code error;
        std::filesystem::remove_all(orv::test::RunFolder(), error);
    }
    return result;
}
