// Entry point of the drives that scenarios run inside the guest: like the host tests' own, a
// folder of the run's own as working directory, but the real device providers stay visible and
// GStreamer keeps the registry the host made (GST_REGISTRY, GST_REGISTRY_UPDATE=no from the
// boot), since a plugin scan takes minutes under emulation.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
    unsetenv("GST_PLUGIN_FEATURE_RANK");
    if (chdir(orv::test::RunFolder().c_str()) != 0) {
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(orv::test::RunFolder(), error);
    return result;
}
