#include "display/stamp/stamp_mask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/stamp/overlay_text.h"

namespace orv {
namespace {

// A picture with every level of every channel somewhere under the text.
IplImage* Background(int width, int height) {
    IplImage* image = cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 3);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(image->imageData) + y * image->widthStep;
        for (int x = 0; x < width * 3; ++x) {
            row[x] = static_cast<uint8_t>(x * 7 + y * 13);
        }
    }
    return image;
}

// The mask draws what drawing the text directly draws, within a few levels (most bytes within
// one), at both recording sizes; a changed text is drawn anew.
TEST(StampMaskTest, DrawsWhatDirectDrawingDraws) {
    for (const cv::Size size : {cv::Size(320, 240), cv::Size(640, 480)}) {
        CvFont font;
        InitOverlayFont(&font, size.width, size.height);
        StampMask mask(font, size.width, size.height);
        for (const char* text : {"2025-1-1 0:0:9", "2026-12-18 19:58:59"}) {
            IplImage* direct = Background(size.width, size.height);
            IplImage* masked = Background(size.width, size.height);
            DrawTimeText(direct, font, text);
            mask.Draw(text, reinterpret_cast<uint8_t*>(masked->imageData),
                      static_cast<size_t>(masked->widthStep));
            int changed = 0;
            int worst = 0;
            int off = 0;
            const size_t bytes = static_cast<size_t>(direct->widthStep) * size.height;
            const IplImage* plain = Background(size.width, size.height);
            for (size_t i = 0; i < bytes; ++i) {
                const auto a = static_cast<uint8_t>(direct->imageData[i]);
                const auto b = static_cast<uint8_t>(masked->imageData[i]);
                worst = std::max(worst, std::abs(a - b));
                off += std::abs(a - b) > 1;
                changed += a != static_cast<uint8_t>(plain->imageData[i]);
            }
            // Direct drawing rounds at each of the strokes that overlap on a pixel, the mask once.
            EXPECT_LE(worst, 6) << text << " at " << size.width;
            EXPECT_LT(off * 10, changed) << text << " at " << size.width;
            EXPECT_GT(changed, 200) << text << " at " << size.width;
            cvReleaseImage(&direct);
            cvReleaseImage(&masked);
            IplImage* release = const_cast<IplImage*>(plain);
            cvReleaseImage(&release);
        }
    }
}

}  // namespace
}  // namespace orv
