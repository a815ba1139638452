/*
 * Makes one temporary folder per process, on the first call of RunFolder(), and puts all
 * subfolders below it.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace orv::test {
namespace {

std::string MakeRunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

}  // namespace

const std::string& RunFolder() {
    static const std::string folder = MakeRunFolder();
    return folder;
}

std::string MakeSubfolder(const std::string& name) {
    std::filesystem::path path = std::filesystem::path(RunFolder()) / name;
    std::error_code error;
    // Clears what an earlier call with the same name left behind.
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directories(path);
    return path.string();
}

void UseTestDevices(const std::string& devices) {
    setenv("ORV_TEST_DEVICES", devices.c_str(), 1);
}

}  // namespace orv::test
