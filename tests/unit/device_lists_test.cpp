/*
 * Checks how device entries become items of an FLTK choice and which of them is selected first.
 * The position of an item must equal the index of its entry, since that is the link back to the
 * device. Names therefore must not be split, merged or dropped, whatever characters they contain.
 */
#include "app/devices/device_lists.h"

#include <FL/Fl_Choice.H>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

std::vector<DeviceEntry> Entries(const std::vector<std::string>& names) {
    std::vector<DeviceEntry> entries;
    for (const std::string& name : names) {
        // Only the name matters to these tests, so the other members stay empty.
        entries.push_back({name, "", nullptr});
    }
    return entries;
}

struct ShownCase {
    std::string name;
    ItemTextRule rule;
    std::string shown;
};

// FLTK's add() reads "/" as a submenu, a backslash as an escape and a leading "_" as a divider, so
// such names would move or change items if passed on raw. "&" marks a shortcut in a label and is
// doubled to show as one. Dropping a slash leaves the spaces around it, hence the two in "libav
// Huffyuv  HuffYUV".
TEST(DeviceListsTest, EveryEntryIsOneItemAtItsOwnIndex) {
    const std::vector<ShownCase> cases = {
        {"Orvanta Test Camera", ItemTextRule::kShowAsIs, "Orvanta Test Camera"},
        {"USB Camera / HD", ItemTextRule::kShowAsIs, "USB Camera / HD"},
        {"libav Huffyuv / HuffYUV", ItemTextRule::kDropSlashes, "libav Huffyuv  HuffYUV"},
        {"libav ATSC A/52A (AC-3) encoder", ItemTextRule::kDropSlashes,
         "libav ATSC A52A (AC-3) encoder"},
        {"a/b/c", ItemTextRule::kDropSlashes, "abc"},
        {"ends in slash/", ItemTextRule::kDropSlashes, "ends in slash"},
        {"left|right", ItemTextRule::kDropSlashes, "left|right"},
        {"first", ItemTextRule::kShowAsIs, "first"},
        {"back\\slash", ItemTextRule::kShowAsIs, "back\\slash"},
        {"_leading underscore", ItemTextRule::kShowAsIs, "_leading underscore"},
        {"Sound & Vision", ItemTextRule::kShowAsIs, "Sound && Vision"},
    };
    for (const ShownCase& c : cases) {
        Fl_Choice choice(0, 0, 100, 20);
        // The neighbours show that the tested name takes exactly one position: a split would move
        // "last" away from index 2.
        FillChoice(&choice, Entries({"first", c.name, "last"}), c.rule);
        ASSERT_EQ(choice.size() - 1, 3) << c.name;  // size() counts the terminating item
        EXPECT_STREQ(choice.text(0), "first") << c.name;
        EXPECT_EQ(std::string(choice.text(1)), c.shown) << c.name;
        EXPECT_STREQ(choice.text(2), "last") << c.name;
    }
}

// FLTK's add() replaces an item that has the same label, which would leave two items here and
// shift "other" to index 1.
TEST(DeviceListsTest, TwoEntriesOfTheSameNameStayTwoItems) {
    Fl_Choice choice(0, 0, 100, 20);
    FillChoice(&choice, Entries({"Orvanta Test Camera", "Orvanta Test Camera", "other"}),
               ItemTextRule::kShowAsIs);
    ASSERT_EQ(choice.size() - 1, 3);
    EXPECT_STREQ(choice.text(0), "Orvanta Test Camera");
    EXPECT_STREQ(choice.text(1), "Orvanta Test Camera");
    EXPECT_STREQ(choice.text(2), "other");
}

TEST(DeviceListsTest, LongCompressorNamesAreCutAt255Characters) {
    Fl_Choice choice(0, 0, 100, 20);
    FillChoice(&choice, Entries({std::string(300, 'x')}), ItemTextRule::kDropSlashes);
    ASSERT_EQ(choice.size() - 1, 1);
    EXPECT_EQ(std::string(choice.text(0)).size(), 255u);
}

// The match is a case-sensitive search anywhere in the name. With "MPEG one" at 0 and "MPEG two"
// at 2 the result is 2. No match gives 0, and an empty list gives -1, as there is no item to
// select.
TEST(DeviceListsTest, PreferredIndexTakesTheLastMatchOrTheFirstItem) {
    struct Case {
        std::vector<std::string> names;
        std::string preferred;
        int expected;
    };
    const std::vector<Case> cases = {
        {{}, "MPEG", -1},
        {{"Lame MP3 encoder", "A-Law audio encoder"}, "MPEG", 0},
        {{"a", "libav MP2 (MPEG audio layer 2) encoder", "b"}, "MPEG", 1},
        {{"MPEG one", "x", "MPEG two", "y"}, "MPEG", 2},
        {{"mpeg lower case", "other"}, "MPEG", 0},
        {{"DV Video Encoder", "DV Video Encoder"}, "DV Video", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreferredIndex(Entries(c.names), c.preferred), c.expected) << c.preferred;
    }
}

}  // namespace
}  // namespace orv
