// The video window takes each camera frame once, in preview and while recording: every texture
// upload brings a new frame, and the window is redrawn for new frames only, not on every pass
// of the loop. Counted by the
// preloaded upload counter (tests/fixtures/upload_counter.cpp) on a camera whose frames carry
// their numbers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/control_window.h"

namespace orv::test {
namespace {

struct Counts {
    uint64_t newUploads = 0;
    uint64_t uploads = 0;
    uint64_t swaps = 0;
};

// The counter changes its words while the program runs: a set is taken when two reads in a
// row give the same words and no change was under way (the sequence word even).
Counts ReadCounts(const std::string& path) {
    constexpr size_t kWords = 6;
    constexpr size_t kSequence = 5;
    std::array<uint64_t, kWords> words{};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::array<uint64_t, kWords> again{};
        std::ifstream first(path, std::ios::binary);
        first.read(reinterpret_cast<char*>(words.data()), sizeof words);
        std::ifstream second(path, std::ios::binary);
        second.read(reinterpret_cast<char*>(again.data()), sizeof again);
        if (words == again && words[kSequence] % 2 == 0) {
            break;
        }
    }
    return {words[0], words[1], words[2]};
}

// Waits for 16 new frames and checks that the uploads and redraws meanwhile were all theirs.
void ExpectEachUploadAndRedrawBringsANewFrame(const std::string& countFile) {
    const Counts before = ReadCounts(countFile);
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadCounts(countFile).newUploads >= before.newUploads + 16; }, kWindowLimit))
        << "fewer than 16 new frames shown";
    const Counts after = ReadCounts(countFile);
    const uint64_t newFrames = after.newUploads - before.newUploads;
    EXPECT_EQ(after.uploads - before.uploads, newFrames) << "a frame uploaded twice";
    // A redraw per new frame; the toolkit may add one for an exposure.
    EXPECT_LE(after.swaps - before.swaps, newFrames + 2) << "redraws without a new frame";
    EXPECT_GE(after.swaps - before.swaps, newFrames - 1) << "new frames not drawn";
}

// The address sanitizer's runtime wants to be the first library of a process; a preloaded
// one comes before it, which an address build (scripts/sanitize) is told to accept.
std::string AddressSanitizerOptions() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (given != nullptr ? std::string(given) + ":" : "") +
           "verify_asan_link_order=0";
}

// The program with the counter preloaded, on a slow camera whose frames carry their numbers:
// the loop's passes (about 32 a second) far outnumber its frames.
struct CountedProgram {
    explicit CountedProgram(GuiSession& session) : countFile(session.Folder() + "/uploads.count") {
        session.UseProgram(ORV_EXECUTABLE,
                           {"LD_PRELOAD=" ORV_UPLOAD_COUNTER_LIBRARY,
                            "ORV_UPLOAD_COUNTER=" + countFile, AddressSanitizerOptions()});
        live = StartWithLivePicture(
            session, "camera(frame-marks):Slow Camera=YUY2:320x240@8;microphone:Microphone");
    }
    std::string countFile;
    LiveWindows live;
};

TEST(FramePacingTest, InPreviewEveryUploadAndRedrawBringsANewCameraFrame) {
    GuiSession session;
    CountedProgram program(session);
    ASSERT_NE(program.live.video.id, 0u) << "no live test picture";
    ASSERT_GT(ReadCounts(program.countFile).newUploads, 0u) << "the counter sees no uploads";
    ExpectEachUploadAndRedrawBringsANewFrame(program.countFile);
    EXPECT_EQ(CloseWithEscape(session, program.live.main), std::optional<int>(0));
}

TEST(FramePacingTest, WhileRecordingEveryUploadAndRedrawBringsANewCameraFrame) {
    GuiSession session;
    CountedProgram program(session);
    ASSERT_NE(program.live.video.id, 0u) << "no live test picture";
    session.Click(program.live.main, kRecordButton.x, kRecordButton.y);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::error_code error;
            return std::filesystem::is_directory(session.Folder() + "/videos", error) &&
                   !std::filesystem::is_empty(session.Folder() + "/videos", error);
        },
        kWindowLimit))
        << "no recording started";
    ExpectEachUploadAndRedrawBringsANewFrame(program.countFile);
    EXPECT_EQ(CloseWithEscape(session, program.live.main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
