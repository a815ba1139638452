// Fuzz target for the settings loader and the settings text parser. Any input must load or
// parse without touching memory outside a buffer, and every tree that SettingsTextReadsBack
// accepts must come back unchanged through the text and through the file.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "settings/settings_file.h"
#include "settings/settings_node.h"

namespace {

bool SameTree(const orv::SettingsNode& a, const orv::SettingsNode& b) {
    if (a.name != b.name || a.path != b.path || a.value != b.value || a.depth != b.depth ||
        a.children.size() != b.children.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!SameTree(a.children[i], b.children[i])) {
            return false;
        }
    }
    return true;
}

void CheckComesBack(const orv::SettingsNode& tree) {
    if (!orv::SettingsTextReadsBack(tree)) {
        return;
    }
    if (!SameTree(orv::ParseSettingsText(orv::SettingsText(tree)), tree)) {
        std::abort();
    }
    // Deep trees may write a text too long for the file (tabs grow with the depth).
    std::vector<std::uint8_t> file;
    if (!orv::EncodeSettingsFile(tree, 0, file)) {
        if (orv::SettingsText(tree).size() <= orv::kSettingsTextLimit) {
            std::abort();
        }
        return;
    }
    if (!SameTree(orv::LoadSettingsBytes(file.data(), file.size()), tree)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckComesBack(orv::LoadSettingsBytes(data, size));
    CheckComesBack(
        orv::ParseSettingsText(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
