// The repair of unfinished recordings at start runs beside the window, in a process of its own:
// the window and the live picture come first and answer while a long repair works, its
// progress is shown, Escape ends the program at once and leaves every file as it was, one box
// tells what was done, and a repair program that crashes or hangs costs nothing but the
// repair of the file it was on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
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
const std::string kRepairProgram = "orvanta-repair";
// Tails the repair looks through for some seconds, and for longer than the checks of a
// window that answers take on a busy machine.
constexpr uintmax_t kLongTail = uintmax_t{256} << 20;
constexpr uintmax_t kVeryLongTail = uintmax_t{1} << 30;

// The About window opens and closes: the control window answers.
bool Answers(GuiSession& session, const WindowRect& main) {
    session.Click(main, kAboutButton.x, kAboutButton.y);
    const WindowRect about = session.FindWindow("About", Millis(10000));
    if (about.id == 0) {
        return false;
    }
    session.PressKey(about, "Escape");
    return WaitUntil([&] { return session.Refresh(about).id == 0; }, kWindowLimit);
}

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
    ASSERT_TRUE(MakeTakeWithALongTail(large, kVeryLongTail));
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
    ASSERT_TRUE(Answers(session, main)) << "the window does not answer";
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

// The repair program crashes (SIGSEGV), is killed (SIGKILL) or hangs (stopped with SIGSTOP)
// while it works on the first of two takes: the window answers, the box tells, that take is
// as it was with nothing left beside it, and the second take is repaired by a new repair
// program.
TEST(RecordingRepairTest, ARepairProgramThatCrashesOrHangsCostsOnlyTheRepairOfItsFile) {
    for (int signal : {SIGSEGV, SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(strsignal(signal));
        GuiSession session;
        const std::string videos = session.Folder() + "/videos";
        fs::create_directory(videos);
        const std::string first = videos + "/2026-1-2-3-4-5.avi";
        const std::string second = videos + "/2026-1-2-3-4-6.avi";
        ASSERT_TRUE(MakeTakeWithALongTail(first, kLongTail));
        ASSERT_TRUE(MakeKilledRecording(second, 300000));
        const std::string firstSha = Sha256(first);
        const std::string secondSha = Sha256(second);
        const long secondFrames = DecodeAll(second).videoFrames;

        const WindowRect main = StartControlWindow(session, "webcam");
        ASSERT_NE(main.id, 0u);
        ASSERT_NE(session.FindWindow(kProgressWindow, kWindowLimit).id, 0u);
        std::vector<pid_t> repairs;
        ASSERT_TRUE(
            WaitUntil([&] { return !(repairs = session.ChildrenNamed(kRepairProgram)).empty(); },
                      kWindowLimit));
        ASSERT_EQ(repairs.size(), 1u);
        // Past the wait for files written a moment ago, into the long tail.
        std::this_thread::sleep_for(std::chrono::seconds(7));
        ASSERT_EQ(kill(repairs[0], signal), 0);
        if (signal == SIGSTOP) {
            // A hung repair program is given up on after a silence; the window answers
            // meanwhile. (A crashed one is told at once, in a box that holds the window.)
            EXPECT_TRUE(Answers(session, main)) << "the window does not answer";
        }

        EXPECT_TRUE(DismissBox(session, "Message", Millis(120000))) << "the user is not told";
        EXPECT_TRUE(Answers(session, main)) << "the window does not answer after the box";
        EXPECT_EQ(Sha256(first), firstSha) << "the take it was on changed";
        EXPECT_NE(Sha256(second), secondSha) << "the next take was not repaired";
        EXPECT_GE(DecodeAll(second).videoFrames, secondFrames);
        EXPECT_EQ(FolderEntries(videos),
                  (std::vector<std::string>{"2026-1-2-3-4-5.avi", "2026-1-2-3-4-6.avi"}));
        EXPECT_TRUE(session.ChildrenNamed(kRepairProgram).empty());
        EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
    }
}

}  // namespace
}  // namespace orv::test
