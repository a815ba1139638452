/*
 * Tests reading the photo and video folders from a settings tree and writing them back.
 * RestoreFolders overwrites the folders it is given where the tree fits and leaves the rest as it
 * was, so callers fill in defaults first. FoldersTree builds the tree that RestoreFolders accepts.
 */
#include "app/panel/saved_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

// Builds a root whose direct children have the given names and values, in the given order.
SettingsNode Tree(const std::vector<std::pair<std::string, std::string>>& children) {
    SettingsNode root;
    for (const auto& [name, value] : children) {
        SettingsNode child;
        child.name = name;
        child.value = value;
        child.depth = 1;
        root.children.push_back(child);
    }
    return root;
}

TEST(SavedFoldersTest, FoldersAreTakenOnlyFromATreeOfTheExpectedShape) {
    struct Case {
        const char* what;
        SettingsNode root;
        Folders expected;
    };
    // The tree must have exactly two children. Then each position is judged alone by its exact
    // name: "imagepath" in first place loses the photo folder but keeps "v/" for video, while
    // swapped children match in neither place. An empty value is a valid one and replaces the
    // default.
    const std::vector<Case> cases = {
        {"both", Tree({{"ImagePath", "p/"}, {"VideoPath", "v/"}}), {"p/", "v/"}},
        {"empty photo value", Tree({{"ImagePath", ""}, {"VideoPath", "v/"}}), {"", "v/"}},
        {"swapped order",
         Tree({{"VideoPath", "v/"}, {"ImagePath", "p/"}}),
         {"images\\", "videos\\"}},
        {"three children",
         Tree({{"ImagePath", "p/"}, {"VideoPath", "v/"}, {"X", "x"}}),
         {"images\\", "videos\\"}},
        {"one child", Tree({{"ImagePath", "p/"}}), {"images\\", "videos\\"}},
        {"no children", Tree({}), {"images\\", "videos\\"}},
        {"letter case", Tree({{"imagepath", "p/"}, {"VideoPath", "v/"}}), {"images\\", "v/"}},
        {"trailing blank", Tree({{"ImagePath", "p/"}, {"VideoPath ", "v/"}}), {"p/", "videos\\"}},
    };
    for (const Case& c : cases) {
        Folders folders{"images\\", "videos\\"};
        RestoreFolders(c.root, &folders);
        EXPECT_EQ(folders.photo, c.expected.photo) << c.what;
        EXPECT_EQ(folders.video, c.expected.video) << c.what;
    }
}

TEST(SavedFoldersTest, SavedTreeHoldsBothFoldersInOrderAndReadsBack) {
    SettingsNode root = FoldersTree({"C:\\photos\\", ""});
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].name, "ImagePath");
    EXPECT_EQ(root.children[1].name, "VideoPath");
    // Both start with other values, so the empty video folder must really overwrite "y".
    Folders restored{"x", "y"};
    RestoreFolders(root, &restored);
    EXPECT_EQ(restored.photo, "C:\\photos\\");
    EXPECT_EQ(restored.video, "");
}

}  // namespace
}  // namespace orv
