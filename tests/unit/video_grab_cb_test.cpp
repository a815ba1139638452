#include "capture/video_grab_cb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "display/stamp/overlay_text.h"

namespace orv {
namespace {

// An upright (top row first) BGR frame of the given colour with rows padded to 4 bytes.
std::vector<uint8_t> Frame(int width, int height, uint8_t value) {
    size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    return std::vector<uint8_t>(row * height, value);
}

CvFont FontFor(int width, int height) {
    CvFont font;
    InitOverlayFont(&font, width, height);
    return font;
}

// The copy: red, green, blue, alpha, top row first.
std::vector<uint8_t> NewestCopy(const VideoGrabCBClass& callback) {
    std::vector<uint8_t> copy;
    callback.WithNewestFrame([&](const uint8_t* pixels, int width, int height) {
        copy.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    });
    return copy;
}

TEST(VideoGrabCBTest, NoFrameBeforeTheFirstDeliveryThenAnExactCopy) {
    VideoGrabCBClass callback(false, FontFor(320, 240), 320, 240);
    EXPECT_FALSE(callback.WithNewestFrame([](const uint8_t*, int, int) { FAIL(); }));
    EXPECT_EQ(callback.FramesCopied(), 0u);
    std::vector<uint8_t> frame = Frame(320, 240, 77);
    frame[3] = 1;  // pixel 1 of the top row: blue 1, green 2, red 3
    frame[4] = 2;
    frame[5] = 3;
    EXPECT_EQ(callback.BufferCB(0, frame.data(), static_cast<long>(frame.size())), 0);
    EXPECT_EQ(callback.FramesCopied(), 1u);
    std::vector<uint8_t> copy = NewestCopy(callback);
    ASSERT_EQ(copy.size(), 320u * 240 * 4);
    EXPECT_EQ(std::vector<uint8_t>(copy.begin() + 4, copy.begin() + 8),
              (std::vector<uint8_t>{3, 2, 1, 255}));
    EXPECT_EQ(std::vector<uint8_t>(copy.end() - 4, copy.end()),
              (std::vector<uint8_t>{77, 77, 77, 255}));
    EXPECT_EQ(callback.FramesCopied(), 1u) << "reading the copy is not a new frame";
    callback.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
    EXPECT_EQ(callback.FramesCopied(), 2u);
}

TEST(VideoGrabCBTest, PaddedRowsAreCopiedInOrderAndShortDeliveriesAreNotOverread) {
    const int width = 6;  // 18 bytes a row, padded to 20 in the delivered frame
    const int height = 4;
    VideoGrabCBClass callback(false, FontFor(width, height), width, height);
    std::vector<uint8_t> frame = Frame(width, height, 0);
    for (int row = 0; row < height; ++row) {
        for (int i = 0; i < width * 3; ++i) {
            frame[row * 20 + i] = static_cast<uint8_t>(row + 1);
        }
        frame[row * 20 + 18] = frame[row * 20 + 19] = 0xEE;  // padding never reaches the copy
    }
    callback.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
    std::vector<uint8_t> copy = NewestCopy(callback);
    for (int row = 0; row < height; ++row) {
        EXPECT_EQ(copy[row * 24], row + 1);
        EXPECT_EQ(copy[row * 24 + 22], row + 1) << "last pixel of row " << row;
        EXPECT_EQ(copy[row * 24 + 23], 255);
    }
    // Two and a half rows: only the whole rows delivered are copied (the picture's two top
    // rows) and nothing is drawn on them, though the stamp is on.
    callback.SetShowTime(true);
    std::vector<uint8_t> part(50, 9);
    callback.BufferCB(0, part.data(), static_cast<long>(part.size()));
    copy = NewestCopy(callback);
    EXPECT_EQ(copy[0], 9);
    EXPECT_EQ(copy[24 + 22], 9);
    EXPECT_EQ(copy[2 * 24], 3);
    EXPECT_EQ(copy[3 * 24], 4);
}

TEST(VideoGrabCBTest, TheStampIsDrawnIntoTheDeliveredFrameNearTheTopLeft) {
    VideoGrabCBClass callback(true, FontFor(640, 480), 640, 480);
    std::vector<uint8_t> frame = Frame(640, 480, 0);
    callback.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
    auto redAt = [&](int x, int topRow) {  // the delivered frame is upright
        return frame[(topRow * 640 + x) * 3 + 2];
    };
    int redTop = 0;
    int redBottom = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            (y < 40 ? redTop : redBottom) += redAt(x, y) > 128;
        }
    }
    EXPECT_GT(redTop, 100);  // the text: base line 24 rows from the top, 24 columns in
    EXPECT_EQ(redBottom, 0);
    // The copy is the stamped frame, pixel for pixel.
    std::vector<uint8_t> copy = NewestCopy(callback);
    ASSERT_EQ(copy.size(), 640u * 480 * 4);
    for (size_t pixel = 0; pixel < 640u * 480; ++pixel) {
        ASSERT_EQ(copy[pixel * 4], frame[pixel * 3 + 2]) << pixel;
        ASSERT_EQ(copy[pixel * 4 + 1], frame[pixel * 3 + 1]) << pixel;
        ASSERT_EQ(copy[pixel * 4 + 2], frame[pixel * 3]) << pixel;
    }

    callback.SetShowTime(false);
    std::vector<uint8_t> plain = Frame(640, 480, 0);
    callback.BufferCB(0, plain.data(), static_cast<long>(plain.size()));
    EXPECT_EQ(plain, Frame(640, 480, 0));
}

// The streaming thread writes frames while the user-interface thread reads the copy and flips
// the stamp on and off; run under the thread sanitizer this must stay silent.
TEST(VideoGrabCBTest, StreamingAndDisplayThreadsShareTheCopySafely) {
    VideoGrabCBClass callback(true, FontFor(320, 240), 320, 240);
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        std::vector<uint8_t> frame = Frame(320, 240, 50);
        while (!stop.load()) {
            callback.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
        }
    });
    uint64_t sum = 0;
    for (int reads = 0; reads < 200;) {
        callback.SetShowTime(reads % 2 == 0);
        reads += callback.WithNewestFrame([&](const uint8_t* pixels, int width, int height) {
            sum += pixels[static_cast<size_t>(width) * height * 4 - 2];
        });
    }
    stop.store(true);
    streaming.join();
    EXPECT_GT(sum, 0u);
}

}  // namespace
}  // namespace orv
