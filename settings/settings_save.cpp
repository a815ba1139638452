#include "settings/settings_save.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "platform/desktop/message_box.h"
#include "settings/settings_file.h"

namespace orv {
namespace {

constexpr const char* kCannotWriteText = "不能打开需要写入的文件！";
constexpr const char* kCaption = "CfgError";

SettingsMessageFunction messageFunction = nullptr;

void TellCannotWrite() {
    SettingsMessageFunction show =
        messageFunction != nullptr ? messageFunction : &desktop::ShowMessageBox;
    show(kCannotWriteText, kCaption);
}

// One draw from a generator seeded with the calendar time in seconds, so two saves within
// the same second use the same key.
int DrawKeyIndex(bool lowKeyHalf) {
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    const int low = static_cast<int>(generator() % 128);
    return lowKeyHalf ? low : low + 128;
}

// Writes the bytes to a file beside fileName and then puts it in fileName's place, so that a
// write that fails half way (a full disk) leaves the previous file whole.
bool WriteWholeFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    const std::string partName = fileName + ".part";
    std::FILE* stream = std::fopen(partName.c_str(), "wb");
    if (stream == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed || std::rename(partName.c_str(), fileName.c_str()) != 0) {
        std::remove(partName.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SaveSettingsFile(const std::string& fileName, const SettingsNode& root, bool lowKeyHalf) {
    std::vector<std::uint8_t> bytes;
    if (!EncodeSettingsFile(root, DrawKeyIndex(lowKeyHalf), bytes) ||
        !WriteWholeFile(fileName, bytes)) {
        TellCannotWrite();
        return false;
    }
    return true;
}

void SetSettingsMessageFunction(SettingsMessageFunction function) {
    messageFunction = function;
}

}  // namespace orv
