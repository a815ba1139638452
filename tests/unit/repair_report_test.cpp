// What the repair program tells over its pipe arrives as it was told, a garbled or cut line
// tells nothing, and the box at the end names every kind of outcome in words for the user.
#include <gtest/gtest.h>

#include <string>

#include "actions/recording/recording_repair.h"
#include "platform/media/avi/repair/repair_messages.h"

namespace orv::test {
namespace {

using media::ParseRepairLine;
using media::RepairMessage;
using media::RepairOutcome;
using media::RepairResult;
using Kind = RepairMessage::Kind;

// ParseRepairLine takes a line without its end, while the writing functions add one. The line must
// not be empty, since back() and pop_back() need a character.
std::string WithoutNewline(std::string line) {
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    return line;
}

// Sends each kind of message through its writing function and back through ParseRepairLine, then
// checks the fields that kind carries.
TEST(RepairReportTest, EveryLineArrivesAsItWasTold) {
    EXPECT_EQ(ParseRepairLine(WithoutNewline(media::FileLine(7))).index, 7u);
    EXPECT_EQ(ParseRepairLine(WithoutNewline(media::FileLine(7))).kind, Kind::kFile);
    const RepairMessage progress = ParseRepairLine(WithoutNewline(media::ProgressLine(0.25)));
    EXPECT_EQ(progress.kind, Kind::kProgress);
    EXPECT_DOUBLE_EQ(progress.fraction, 0.25);
    const RepairMessage made =
        ParseRepairLine(WithoutNewline(media::NewFileLine(2, ".orv-repair-00ff.part")));
    EXPECT_EQ(made.kind, Kind::kNewFile);
    EXPECT_EQ(made.index, 2u);
    EXPECT_EQ(made.newFile, ".orv-repair-00ff.part");
    // Each result must come back as the same value, so no two of them may share a word on the
    // line.
    for (RepairResult result :
         {RepairResult::kRepaired, RepairResult::kNotNeeded, RepairResult::kInUse,
          RepairResult::kBeingRepaired, RepairResult::kStopped, RepairResult::kFailed}) {
        // A reason with line breaks and tabs stays one line.
        const RepairOutcome told{result, "no room\nfor it\tthere"};
        const RepairMessage heard = ParseRepairLine(WithoutNewline(media::OutcomeLine(3, told)));
        EXPECT_EQ(heard.kind, Kind::kOutcome);
        EXPECT_EQ(heard.index, 3u);
        EXPECT_EQ(heard.outcome.result, result);
        // Tabs separate the fields and a newline ends the message, so both are turned into a space
        // when told. The reason therefore comes back readable, but not character for character.
        EXPECT_EQ(heard.outcome.reason, "no room for it there");
    }
    EXPECT_EQ(ParseRepairLine(WithoutNewline(media::DoneLine())).kind, Kind::kDone);
}

TEST(RepairReportTest, AGarbledOrCutLineTellsNothing) {
    // The cases cover extra or missing fields, a number with trailing characters, a fraction
    // outside 0 to 1 and unknown words. An outcome needs the tab before its reason even when the
    // reason is empty, so "outcome" with an index and "repaired" alone counts as cut.
    for (const char* line : {"", "done\tmore", "file", "file\t", "file\t1x", "progress\t1.5",
                             "progress\t-0.1", "progress\tx", "new\t1", "outcome\t1\trepaired",
                             "outcome\t1\tmended\t", "outcome\tx\trepaired\t", "hello"}) {
        EXPECT_EQ(ParseRepairLine(line).kind, Kind::kUnknown) << line;
    }
}

TEST(RepairReportTest, TheBoxNamesEveryKindOfOutcome) {
    RepairReport report;
    // A report with no files gives empty text, without any headings.
    EXPECT_EQ(RepairReportText(report), "");
    report.repaired = {"a.avi"};
    // The second text is the reason, shown in brackets after the file name even when it has
    // brackets of its own.
    report.unrepaired = {{"b.avi", "the repair program ended on signal 11 (Segmentation fault)"}};
    report.leftForLater = {"c.avi"};
    report.beingRepaired = {"d.avi"};
    const std::string text = RepairReportText(report);
    // Looks for fragments instead of the whole text, so the order of the sections and the wording
    // between them are left open. Where a fragment spans a line break, it also ties the file to
    // its heading.
    for (const char* part : {"have been repaired:\na.avi",
                             "b.avi (the repair program ended on signal 11 (Segmentation fault))",
                             "being written by another program", "c.avi",
                             "being repaired by another Orvanta:\nd.avi"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    }
}

}  // namespace
}  // namespace orv::test
