// Helpers shared by the settings tests: a tree written as one line, for compact expectations.
#pragma once

#include <string>

#include "settings/settings_node.h"

namespace orv::test {

// "Name:depth[value](child,child)"; the value part only when the value is not empty, the
// children part only when there are children. Paths are not shown.
inline std::string DescribeTree(const SettingsNode& node) {
    std::string text = node.name + ":" + std::to_string(node.depth);
    if (!node.value.empty()) {
        text += "[" + node.value + "]";
    }
    if (!node.children.empty()) {
        text += "(";
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            text += (i == 0 ? "" : ",") + DescribeTree(node.children[i]);
        }
        text += ")";
    }
    return text;
}

}  // namespace orv::test
