// One node of the settings tree. Plain value type: copying copies the whole subtree.
#pragma once

#include <string>
#include <vector>

namespace orv {

struct SettingsNode {
    std::string name = "Root";
    std::string path;
    std::string value;
    std::vector<SettingsNode> children;
    int depth = 0;
};

}  // namespace orv
