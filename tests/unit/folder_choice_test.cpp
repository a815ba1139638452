/*
 * Checks the judgement on a folder picked in the browser: keep the old one, take the new one or
 * refuse it. A folder is taken only if the settings file can hold it, so the tests also write
 * taken folders to the file format and read them back. A refusal must carry a text that explains
 * it.
 */
#include "app/panel/folder_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "settings/settings_node.h"

namespace orv {
namespace {

using Outcome = FolderChoice::Outcome;

// The limit applies to the path with its added slash: 510 characters become 511 bytes and pass,
// one more makes 512 and is refused. A "]" is refused anywhere, while "[" alone is accepted. An
// empty path changes nothing and gives no message.
TEST(FolderChoiceTest, APickedFolderGetsASlashUnlessTheSettingsFileCouldNotKeepIt) {
    const std::string longest(kSettingsTokenLimit - 1, 'a');  // 511 bytes with its "/"
    struct Case {
        std::string browserPath;
        Outcome outcome;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"", Outcome::kKeep, ""},
        {"/home/ann/Pictures", Outcome::kTake, "/home/ann/Pictures/"},
        {"/", Outcome::kTake, "//"},  // the root keeps its own "/" and still gets one
        {"/home/ann/[old] photos", Outcome::kRefuse, ""},
        {"/home/ann/a]b", Outcome::kRefuse, ""},
        {"/media/x[", Outcome::kTake, "/media/x[/"},
        {longest, Outcome::kTake, longest + "/"},
        {longest + "b", Outcome::kRefuse, ""},
        {std::string("/a\0b", 4), Outcome::kRefuse, ""},
    };
    // The folder is filled only for kTake and the refusal text only for kRefuse.
    for (const Case& c : cases) {
        const FolderChoice choice = JudgeChosenFolder(c.browserPath);
        EXPECT_EQ(choice.outcome, c.outcome) << c.browserPath;
        EXPECT_EQ(choice.folder, c.folder) << c.browserPath;
        EXPECT_EQ(choice.refusal.empty(), c.outcome != Outcome::kRefuse) << c.browserPath;
    }
}

// These paths hold characters that look like syntax, a line break, and the greatest length
// allowed. The value must come back byte for byte.
TEST(FolderChoiceTest, EveryFolderTakenReadsBackFromTheSettingsFile) {
    for (const std::string& path :
         {std::string("/home/ann/Pictures"), std::string("/a[b/<c>/d"),
          std::string(kSettingsTokenLimit - 1, 'x'), std::string("/new\nline")}) {
        const FolderChoice choice = JudgeChosenFolder(path);
        ASSERT_EQ(choice.outcome, Outcome::kTake) << path;
        SettingsNode root;
        SetByPath(root, "ImagePath", choice.folder);
        std::vector<std::uint8_t> file;
        ASSERT_TRUE(EncodeSettingsFile(root, 7, file)) << path;
        const SettingsNode back = LoadSettingsBytes(file.data(), file.size());
        // A single child shows that no part of the path was read as a further entry.
        ASSERT_EQ(back.children.size(), 1u);
        EXPECT_EQ(back.children[0].value, choice.folder);
    }
}

TEST(FolderChoiceTest, TheRefusalSaysWhy) {
    const FolderChoice bracket = JudgeChosenFolder("/home/ann/a]b");
    EXPECT_NE(bracket.refusal.find("\"]\""), std::string::npos) << bracket.refusal;
    EXPECT_NE(bracket.refusal.find("/home/ann/a]b/"), std::string::npos) << bracket.refusal;
    // One character more than the longest accepted path, so the slash brings it to 512 bytes.
    const FolderChoice tooLong = JudgeChosenFolder(std::string(kSettingsTokenLimit, 'a'));
    EXPECT_NE(tooLong.refusal.find("512 bytes"), std::string::npos) << tooLong.refusal;
    EXPECT_NE(tooLong.refusal.find("at most 511"), std::string::npos) << tooLong.refusal;
    for (const FolderChoice& choice : {bracket, tooLong}) {
        EXPECT_NE(choice.refusal.find("stays as it was"), std::string::npos) << choice.refusal;
    }
}

}  // namespace
}  // namespace orv
