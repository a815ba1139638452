// The program's message boxes as the user sees them: their one button says OK, they show no
// icon, and the settings file's Chinese message is drawn in real glyphs, not in empty boxes.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "app/panel/saved_folders.h"
#include "settings/settings_save.h"
#include "tests/support/control_window.h"

namespace orv::test {
namespace {

// A run of neighbouring picture columns that hold dark (text) pixels.
struct InkRun {
    int first;  // columns, relative to the picture
    int last;
    int top;  // rows with ink, relative to the picture
    int bottom;
    int pixels;  // dark pixels in the run
};

// The ink runs of area, left to right; columns at most joinGap apart belong to one run.
std::vector<InkRun> InkRuns(const cv::Mat& picture, const cv::Rect& area, int joinGap) {
    const cv::Rect inside = area & cv::Rect(0, 0, picture.cols, picture.rows);
    cv::Mat grey;
    cv::cvtColor(picture(inside), grey, cv::COLOR_BGR2GRAY);
    const cv::Mat dark = grey < 100;
    std::vector<InkRun> runs;
    for (int x = 0; x < dark.cols; ++x) {
        std::vector<cv::Point> points;
        cv::findNonZero(dark.col(x), points);
        if (points.empty()) {
            continue;
        }
        const int column = inside.x + x;
        const int top = inside.y + points.front().y;
        const int bottom = inside.y + points.back().y;
        const int pixels = static_cast<int>(points.size());
        if (!runs.empty() && column - runs.back().last <= joinGap) {
            InkRun& run = runs.back();
            run.last = column;
            run.top = std::min(run.top, top);
            run.bottom = std::max(run.bottom, bottom);
            run.pixels += pixels;
        } else {
            runs.push_back({column, column, top, bottom, pixels});
        }
    }
    return runs;
}

std::string Describe(const std::vector<InkRun>& runs) {
    std::ostringstream text;
    for (const InkRun& run : runs) {
        text << " [" << run.first << "-" << run.last << " x " << run.top << "-" << run.bottom
             << ": " << run.pixels << "]";
    }
    return text.str();
}

// The box puts its one button at the bottom right, 10 pixels from the edges and 25 high, with the
// label first and a return-key arrow after it; a dotted focus frame may run round both, one pixel
// wide. The ink inside that frame, without the frame.
std::vector<InkRun> ButtonInk(const cv::Mat& box) {
    const cv::Rect insideFocusFrame(box.cols / 2, box.rows - 30, box.cols / 2 - 12, 14);
    std::vector<InkRun> runs = InkRuns(box, insideFocusFrame, 3);
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [](const InkRun& run) { return run.first == run.last; }),
               runs.end());
    return runs;
}

// The box's picture once its button is drawn; empty when it never is.
cv::Mat DrawnBox(GuiSession& session, const WindowRect& box) {
    // A box just mapped shows what lay beneath it until it draws itself (a window beneath may
    // have ink where the button goes): drawn is a button that stays as it is for a moment.
    cv::Mat shot;
    const bool drawn = WaitUntil(
        [&] {
            const cv::Mat first = session.Screenshot(box);
            std::this_thread::sleep_for(Millis(250));
            shot = session.Screenshot(box);
            return !shot.empty() && ButtonInk(shot).size() >= 2 && first.size() == shot.size() &&
                   cv::norm(first, shot, cv::NORM_INF) == 0;
        },
        kWindowLimit);
    return drawn ? shot : cv::Mat();
}

// The label is the first ink of the button: "OK" is about as wide as high, "Close" three
// times as wide.
void ExpectOkButton(const cv::Mat& box, const std::string& title) {
    ASSERT_FALSE(box.empty()) << title << ": no label and arrow in the button";
    const std::vector<InkRun> runs = ButtonInk(box);
    const InkRun& label = runs.front();
    const int width = label.last - label.first + 1;
    const int height = label.bottom - label.top + 1;
    EXPECT_LT(width, height * 5 / 2)
        << title << ": the label is wider than \"OK\":" << Describe(runs);
}

// Everything of a box above its button: where its text is, and where an icon would be.
cv::Rect AboveButton(const WindowRect& box) {
    return cv::Rect(0, 0, box.width, box.height - 40);
}

// Runs of ink at most this far apart are one text: wider than a blank between words, narrower
// than the gap between an icon and the text beside it.
constexpr int kWordGap = 12;

TEST(MessageBoxTest, TheBoxHasOneOkButton) {
    GuiSession session;
    ASSERT_TRUE(session.StartProgram("microphone"));  // "No Camera", before any window
    WindowRect box = session.FindWindow("Message", kWindowLimit);
    ASSERT_NE(box.id, 0u);
    ExpectOkButton(DrawnBox(session, box), "No Camera");
    session.PressKey(box, "Return");
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
}

// Empty boxes in place of missing glyphs are all alike; real glyphs differ from each other.
TEST(MessageBoxTest, TheCfgErrorTextIsDrawnInRealGlyphs) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    std::filesystem::create_directory(session.Folder() + "/" + kSettingsFileName);
    WindowRect main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    session.PressKey(main, "Escape");  // the save fails: sav.orvc is a folder
    WindowRect box = session.FindWindow("CfgError", kWindowLimit);
    ASSERT_NE(box.id, 0u) << "no \"CfgError\" box";
    const cv::Mat shot = DrawnBox(session, box);
    ExpectOkButton(shot, "CfgError");

    const std::vector<InkRun> glyphs = InkRuns(shot, AboveButton(box), 1);
    ASSERT_GE(glyphs.size(), 8u) << "no line of text:" << Describe(glyphs);
    auto [fewest, most] =
        std::minmax_element(glyphs.begin(), glyphs.end(),
                            [](const InkRun& a, const InkRun& b) { return a.pixels < b.pixels; });
    EXPECT_GT(most->pixels, fewest->pixels * 3 / 2) << "all glyphs alike:" << Describe(glyphs);
    session.PressKey(box, "Return");
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
}

// A box shows its text and its button, nothing else: no icon beside the text. "No Camera" is
// one line of ink at the box's left margin; the box of a video folder that cannot be created
// is captioned "Path Error!" and has no text at all.
TEST(MessageBoxTest, TheBoxesShowNoIcon) {
    {
        SCOPED_TRACE("No Camera");
        GuiSession session;
        ASSERT_TRUE(session.StartProgram("microphone"));
        WindowRect box = session.FindWindow("Message", kWindowLimit);
        ASSERT_NE(box.id, 0u);
        const cv::Mat shot = DrawnBox(session, box);
        ASSERT_FALSE(shot.empty());
        const std::vector<InkRun> ink = InkRuns(shot, AboveButton(box), kWordGap);
        ASSERT_EQ(ink.size(), 1u) << "more than the text:" << Describe(ink);
        EXPECT_LT(ink.front().first, 30) << "the text does not begin at the margin";
        EXPECT_LT(ink.front().bottom - ink.front().top, 20) << "more than one line of text";
        session.PressKey(box, "Return");
        EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
    }
    {
        SCOPED_TRACE("Path Error!");
        GuiSession session;
        ASSERT_TRUE(session.DisplayReady());
        // Only the last level of a folder is made: one whose parent is missing cannot be.
        const std::string folder = session.Folder() + "/missing/videos/";
        ASSERT_TRUE(SaveSettingsFile(session.Folder() + "/" + kSettingsFileName,
                                     FoldersTree({"images\\", folder}), true));
        WindowRect main = StartControlWindow(session, "webcam");
        ASSERT_NE(main.id, 0u);
        ASSERT_NE(WaitForEmbeddedVideoWindow(session, main).id, 0u);
        session.Click(main, kRecordButton.x, kRecordButton.y);
        WindowRect box = session.FindWindow("Path Error!", kWindowLimit);
        ASSERT_NE(box.id, 0u) << "no \"Path Error!\" box";
        const cv::Mat shot = DrawnBox(session, box);
        ExpectOkButton(shot, "Path Error!");
        const std::vector<InkRun> ink = InkRuns(shot, AboveButton(box), kWordGap);
        EXPECT_TRUE(ink.empty()) << "the box has a text or an icon:" << Describe(ink);
        session.PressKey(box, "Return");
        EXPECT_TRUE(WaitUntil([&] { return session.Refresh(box).id == 0; }, kWindowLimit));
        EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
        EXPECT_FALSE(std::filesystem::exists(session.Folder() + "/missing"));
    }
}

}  // namespace
}  // namespace orv::test
