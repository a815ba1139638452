// The video window takes each camera frame once: every texture upload brings a new frame, and
// the window is redrawn for new frames only, not on every pass of the loop. Counted by the
// preloaded upload counter (tests/fixtures/upload_counter.cpp) on a camera whose frames carry
// their numbers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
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

Counts ReadCounts(const std::string& path) {
    std::array<uint64_t, 3> words{};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(words.data()), sizeof words);
    return {words[0], words[1], words[2]};
}

TEST(FramePacingTest, EveryUploadAndRedrawBringsANewCameraFrame) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    const std::string countFile = session.Folder() + "/uploads.count";
    // With the counter preloaded, and a slow camera: the loop's passes (about 32 a second) far
    // outnumber its frames.
    session.UseProgram(ORV_EXECUTABLE, {"LD_PRELOAD=" ORV_UPLOAD_COUNTER_LIBRARY,
                                        "ORV_UPLOAD_COUNTER=" + countFile});
    ASSERT_TRUE(session.StartProgram("camera(frame-marks):Slow Camera=YUY2:320x240@8"));
    WindowRect main = session.FindWindow("Orvanta", kWindowLimit);
    ASSERT_NE(main.id, 0u);
    WindowRect video = WaitForEmbeddedVideoWindow(session, main);
    ASSERT_NE(video.id, 0u);
    ASSERT_TRUE(WaitForTestPicture(session, video, 0));

    const Counts before = ReadCounts(countFile);
    ASSERT_GT(before.newUploads, 0u) << "the counter sees no uploads";
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadCounts(countFile).newUploads >= before.newUploads + 16; }, kWindowLimit))
        << "fewer than 16 new frames shown";
    const Counts after = ReadCounts(countFile);
    const uint64_t newFrames = after.newUploads - before.newUploads;
    EXPECT_EQ(after.uploads - before.uploads, newFrames) << "a frame uploaded twice";
    // A redraw per new frame; the toolkit may add one for an exposure.
    EXPECT_LE(after.swaps - before.swaps, newFrames + 2) << "redraws without a new frame";
    EXPECT_GE(after.swaps - before.swaps, newFrames - 1) << "new frames not drawn";
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
