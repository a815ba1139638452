// The settings tree, its text writer and its parser.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_node.h"
#include "tests/unit/settings_test_tree.h"

namespace orv {
namespace {

using test::DescribeTree;

// Both nodes are direct children of the root, ImagePath before VideoPath, and the expected texts
// below depend on that order.
SettingsNode Folders(const std::string& photo, const std::string& video) {
    SettingsNode root;
    SetByPath(root, "ImagePath", photo);
    SetByPath(root, "VideoPath", video);
    return root;
}

TEST(SettingsText, FoldersAreWrittenAsSixLines) {
    const std::string text = SettingsText(Folders("C:\\photos\\", "D:\\videos\\"));
    EXPECT_EQ(text,
              "<ImagePath>\n[C:\\photos\\]\n</ImagePath>\n"
              "<VideoPath>\n[D:\\videos\\]\n</VideoPath>\n");
    // Each folder takes 12 bytes for the opening line, 13 for the value line and 13 for the
    // closing line, so two take 76.
    EXPECT_EQ(text.size(), 76u);
    EXPECT_EQ(DescribeTree(ParseSettingsText(text.c_str())),
              "Root:0(ImagePath:1[C:\\photos\\],VideoPath:1[D:\\videos\\])");
}

// An empty value leaves out the whole "[...]" line, not just its contents, which saves three bytes
// per node. The parser gives a node without such a line an empty value, so nothing is lost.
TEST(SettingsText, EmptyValuesWriteNoValueLine) {
    const std::string text = SettingsText(Folders("", ""));
    EXPECT_EQ(text, "<ImagePath>\n</ImagePath>\n<VideoPath>\n</VideoPath>\n");
    EXPECT_EQ(text.size(), 50u);
    EXPECT_EQ(DescribeTree(ParseSettingsText(text)), "Root:0(ImagePath:1,VideoPath:1)");
}

// A node at depth d gets d - 1 tabs, and its value line is indented like its tags: none for A, one
// for B, two for C.
TEST(SettingsText, DeeperNodesAreIndentedByDepthLessOne) {
    SettingsNode root;
    SetByPath(root, "A/B/C", "x");
    EXPECT_EQ(SettingsText(root), "<A>\n\t<B>\n\t\t<C>\n\t\t[x]\n\t\t</C>\n\t</B>\n</A>\n");
}

// The path makes a second Root at depth 1 below the real one, with A at depth 2. Neither Root
// writes tags or a value, yet A keeps the single tab of its depth. Read back, A moves up to depth
// 1, so such a tree does not survive the round trip.
TEST(SettingsText, NodesNamedRootWriteOnlyTheirChildren) {
    SettingsNode root;
    SetByPath(root, "Root/A", "x");
    root.value = "lost";
    root.children[0].value = "lost too";
    EXPECT_EQ(SettingsText(root), "\t<A>\n\t[x]\n\t</A>\n");
    EXPECT_EQ(DescribeTree(ParseSettingsText(SettingsText(root))), "Root:0(A:1[x])");
}

TEST(SettingsText, WriteNeedsRoomForTextAndNul) {
    const SettingsNode root = Folders("a", "b");
    const std::string text = SettingsText(root);
    std::vector<char> buffer(text.size() + 1, '#');

    // One byte short, as the NUL has no room. The "#" bytes show that a refusal leaves the buffer
    // untouched rather than half written.
    EXPECT_FALSE(WriteSettingsText(root, buffer.data(), text.size()));
    EXPECT_EQ(buffer, std::vector<char>(text.size() + 1, '#'));

    ASSERT_TRUE(WriteSettingsText(root, buffer.data(), buffer.size()));
    EXPECT_EQ(std::string(buffer.data()), text);
    EXPECT_EQ(buffer.back(), '\0');
}

TEST(SettingsSetByPath, CreatesMissingNodesWithDepthAndPath) {
    SettingsNode root;
    EXPECT_TRUE(SetByPath(root, "A/B", "x"));
    EXPECT_EQ(DescribeTree(root), "Root:0(A:1(B:2[x]))");
    EXPECT_EQ(root.path, "");
    EXPECT_EQ(root.children[0].path, "A");
    EXPECT_EQ(root.children[0].children[0].path, "A/B");
    EXPECT_EQ(SettingsText(root), "<A>\n\t<B>\n\t[x]\n\t</B>\n</A>\n");
}

// The first A has no C and gets one, while the second already has it and just takes the value.
// Setting "1" and then "2" replaces the value and adds no further node.
TEST(SettingsSetByPath, SetsEveryMatchingChildAndReplacesValues) {
    SettingsNode root = ParseSettingsText("<A></A><B></B><A><C></C></A>");
    SetByPath(root, "A", "1");
    SetByPath(root, "A", "2");
    SetByPath(root, "A/C", "3");
    EXPECT_EQ(DescribeTree(root), "Root:0(A:1[2](C:2[3]),B:1,A:1[2](C:2[3]))");
}

// The part before the slash and the part after it are cut separately, so an overlong head does not
// swallow the second name and the value still arrives at depth 2.
TEST(SettingsSetByPath, CutsHeadAndRestAtTheTokenLimit) {
    const std::string longName(600, 'n');
    SettingsNode root;
    SetByPath(root, longName + "/" + longName, "v");
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].name, std::string(kSettingsTokenLimit, 'n'));
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].name, std::string(kSettingsTokenLimit, 'n'));
    EXPECT_EQ(root.children[0].children[0].value, "v");
}

struct ParseCase {
    const char* what;
    std::string text;
    std::string tree;
};

TEST(SettingsParse, TokenTable) {
    const std::string longA(600, 'a');
    const std::string cutA(kSettingsTokenLimit, 'a');
    // A closing tag counts only when it names the innermost open node: in "<A><B></A></B></A>" the
    // first </A> is ignored because B is open, then </B> and the last </A> close their nodes. A
    // value goes to the innermost open node, or to the root when none is open. Overlong names are
    // cut alike in opening and closing tags, so they still match and <B> becomes a sibling.
    const std::vector<ParseCase> cases = {
        {"empty text", "", "Root:0"},
        {"value before any tag", "[x]", "Root:0[x]"},
        {"last of two values", "<A>[a][b]</A>", "Root:0(A:1[b])"},
        {"value after a closed tag", "<A></A>[y]", "Root:0[y](A:1)"},
        {"mismatched closing tags", "<A><B></A></B></A>", "Root:0(A:1(B:2))"},
        {"closing tag of another node", "<A></B>[v]", "Root:0(A:1[v])"},
        {"unclosed tags", "<A><B>", "Root:0(A:1(B:2))"},
        {"empty name", "<>", "Root:0(:1)"},
        {"siblings share a name", "<A></A><A>[2]</A>", "Root:0(A:1,A:1[2])"},
        {"bytes outside tokens", " \r\n<A>\t xyz ]> </A> junk", "Root:0(A:1)"},
        {"tabs, line feeds and < inside a value", "<A>[\t\n<B>]</A>", "Root:0(A:1[\t\n<B>])"},
        {"value cut off by the end", "<A>[unfinished", "Root:0(A:1[unfinished])"},
        {"tag cut off by the end", "<A><B", "Root:0(A:1(B:2))"},
        {"lone < at the end", "<A><", "Root:0(A:1(:2))"},
        {"text ends at its first NUL", std::string("<A>\0<B>", 7), "Root:0(A:1)"},
        {"nothing closes the root", "</Root>[x]<A>", "Root:0[x](A:1)"},
        {"long name and value are cut", "<" + longA + ">[" + longA + "]</" + longA + "><B>",
         "Root:0(" + cutA + ":1[" + cutA + "],B:1)"},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(DescribeTree(ParseSettingsText(c.text)), c.tree) << c.what;
    }
}

TEST(SettingsParse, PathsFollowTheNesting) {
    const SettingsNode root = ParseSettingsText("<A><B></B></A><C>");
    EXPECT_EQ(root.children[0].path, "A");
    EXPECT_EQ(root.children[0].children[0].path, "A/B");
    EXPECT_EQ(root.children[1].path, "C");
}

TEST(SettingsParse, TagsBelowTheDepthLimitAreSkipped) {
    std::string text;
    // Runs 100 tags past the limit, so that skipping is tested well beyond the first tag too deep.
    for (int i = 0; i < kSettingsDepthLimit + 100; ++i) {
        text += "<a>";
    }
    const SettingsNode root = ParseSettingsText(text);
    int deepest = 0;
    for (const SettingsNode* node = &root; !node->children.empty(); node = &node->children[0]) {
        // One child per level shows that the skipped tags were dropped, not attached to a
        // shallower node.
        EXPECT_EQ(node->children.size(), 1u);
        deepest = node->children[0].depth;
    }
    EXPECT_EQ(deepest, kSettingsDepthLimit);
}

TEST(SettingsParse, TreesUpToTheDepthLimitReadBack) {
    std::string path = "n";
    // Starts at 2 because "n" alone is depth 1; a limit of 3 would give "n/n/n". SetByPath cuts
    // what follows a slash at kSettingsTokenLimit bytes, so a much higher depth limit would need
    // another way to build this tree.
    for (int depth = 2; depth <= kSettingsDepthLimit; ++depth) {
        path += "/n";
    }
    SettingsNode deepest;
    SetByPath(deepest, path, "x");
    EXPECT_TRUE(SettingsTextReadsBack(deepest));
    EXPECT_EQ(DescribeTree(ParseSettingsText(SettingsText(deepest))), DescribeTree(deepest));

    SettingsNode tooDeep;
    SetByPath(tooDeep, path + "/n", "x");
    EXPECT_FALSE(SettingsTextReadsBack(tooDeep));
}

// Root > "Top" > one node with the given name and value, built without SetByPath's splitting.
SettingsNode WithChild(const std::string& name, const std::string& value) {
    SettingsNode root;
    // Top sits at depth 1, so the child's depth of 2 is set by hand to fit. Its path stays empty,
    // which DescribeTree does not show.
    SetByPath(root, "Top", "");
    SettingsNode child;
    child.name = name;
    child.value = value;
    child.depth = 2;
    root.children[0].children.push_back(child);
    return root;
}

TEST(SettingsReadsBack, OnlyTreesTheTextCarries) {
    // These three trees need changes outside the child's name and value. The text carries no value
    // for the root, no depth numbers and no other name for the top, so each change is lost on
    // reading back.
    SettingsNode rootValue = WithChild("A", "x");
    rootValue.value = "v";
    SettingsNode wrongDepth = WithChild("A", "x");
    wrongDepth.children[0].children[0].depth = 3;
    SettingsNode otherTop = WithChild("A", "x");
    otherTop.name = "Top";
    const struct {
        const char* what;
        SettingsNode tree;
        bool readsBack;
    } cases[] = {
        {"plain names and values", WithChild("A", "C:\\x y\\"), true},
        {"empty name and value", WithChild("", ""), true},
        {"name with < [ ] and inner /", WithChild("a<[]/b", "x"), true},
        {"value with < > [ and tabs", WithChild("A", "<a>[\t\n"), true},
        {"longest name and value",
         WithChild(std::string(kSettingsTokenLimit, 'n'), std::string(kSettingsTokenLimit, 'v')),
         true},
        {"value with ]", WithChild("A", "a]b"), false},
        {"value too long", WithChild("A", std::string(kSettingsTokenLimit + 1, 'v')), false},
        {"value with NUL", WithChild("A", std::string("a\0b", 3)), false},
        {"name with >", WithChild("a>b", "x"), false},
        {"name too long", WithChild(std::string(kSettingsTokenLimit + 1, 'n'), "x"), false},
        {"name beginning with /", WithChild("/A", "x"), false},
        {"inner node named Root", WithChild("Root", "x"), false},
        {"root with a value", rootValue, false},
        {"depth not parent's + 1", wrongDepth, false},
        {"top not named Root", otherTop, false},
    };
    // Each verdict is checked against a real round trip. A refused tree must really come back
    // different, so a check that is too strict fails here just as a lax one does.
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsTextReadsBack(c.tree), c.readsBack) << c.what;
        if (c.readsBack) {
            EXPECT_EQ(DescribeTree(ParseSettingsText(SettingsText(c.tree))), DescribeTree(c.tree))
                << c.what;
        } else {
            EXPECT_NE(DescribeTree(ParseSettingsText(SettingsText(c.tree))), DescribeTree(c.tree))
                << c.what;
        }
    }
}

}  // namespace
}  // namespace orv
