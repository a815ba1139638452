// The repair of unfinished recordings at start runs beside the window: the window and the live
// picture come first and answer while a long repair works, its progress is shown, Escape ends
// the program at once and leaves every file as it was, and one box tells what was done.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "tests/support/avi_fixtures.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr Point kAboutButton{731, 19};
const std::string kProgressWindow = "Repairing recordings";

// How many pixels differ between two pictures of one window.
int ChangedPixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || a.size() != b.size()) {
        return 0;
    }
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    cv::cvtColor(difference, difference, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(difference > 30);
}

TEST(RecordingRepairTest, TheWindowAnswersDuringALongRepairAndEscapeLeavesEveryFileAsItWas) {
    GuiSession session;
    const std::string videos = session.Folder() + "/videos";
    fs::create_directory(videos);
    const std::string large = videos + "/2026-1-2-3-4-5.avi";
    // A killed take whose tail is a gigabyte of zeros (a sparse file): the demultiplexer
    // walks all of it, looking for chunks, which makes a long repair of a small file.
    ASSERT_TRUE(MakeKilledRecording(large, 300000));
    fs::resize_file(large, uintmax_t{1} << 30);
    const std::string sha = Sha256(large);
    const long frames = DecodeAll(large).videoFrames;

    // The window and the live picture come first; the repair shows its progress beside them.
    WindowRect main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    ASSERT_NE(WaitForEmbeddedVideoWindow(session, main).id, 0u);
    const WindowRect progress = session.FindWindow(kProgressWindow, kWindowLimit);
    ASSERT_NE(progress.id, 0u) << "no progress shown";
    const cv::Mat first = session.Screenshot(progress);
    EXPECT_TRUE(WaitUntil([&] { return ChangedPixels(first, session.Screenshot(progress)) > 20; },
                          kWindowLimit))
        << "the progress bar does not move";
    // The control window answers meanwhile.
    session.Click(main, kAboutButton.x, kAboutButton.y);
    const WindowRect about = session.FindWindow("About", Millis(10000));
    ASSERT_NE(about.id, 0u) << "the window does not answer";
    session.PressKey(about, "Escape");
    ASSERT_TRUE(WaitUntil([&] { return session.Refresh(about).id == 0; }, kWindowLimit));
    EXPECT_NE(session.Refresh(progress).id, 0u) << "the repair ended before the checks";

    // Escape ends the program at once, and the take is as it was, with nothing beside it.
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(10));
    EXPECT_EQ(Sha256(large), sha);
    EXPECT_EQ(FolderEntries(videos), std::vector<std::string>{"2026-1-2-3-4-5.avi"});

    // The next start finishes the repair and says so in one box.
    main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    EXPECT_TRUE(DismissBox(session, "Message", Millis(300000))) << "the repair is not told";
    EXPECT_EQ(session.FindWindow(kProgressWindow, Millis(0)).id, 0u);
    EXPECT_NE(Sha256(large), sha);
    EXPECT_GE(DecodeAll(large).videoFrames, frames);
    EXPECT_EQ(FolderEntries(videos), std::vector<std::string>{"2026-1-2-3-4-5.avi"});
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
