// The preview graph and the preview fetch, on the project's test devices.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/orv_camera.h"
#include "platform/media/formats/stream_config.h"
#include "platform/media/graph/graph.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/fixtures/testdevices/test_picture.h"
#include "tests/support/test_env.h"

namespace orv {
namespace {

using Sizes = std::vector<std::string>;
// Compared as a whole, so the order counts as well as the sizes.
const Sizes kWebcamSizes = {"640x480", "352x288", "320x240", "176x144", "160x120"};

// YUY2 frames convert exactly except next to the vertical border, where the converter
// interpolates the chroma of the two neighbouring pixel pairs.
constexpr int kYuy2Tolerance = 2;
constexpr int kYuy2Margin = 2;

// Fetches until a frame comes, for up to ten seconds.
bool FetchFirstFrame(Orv_Camera& camera) {
    // FetchFrame returns false both before the first frame and after a failure, so a camera that
    // has failed is noticed only when the ten seconds are over.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
        if (camera.FetchFrame()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A camera built on the devices at the wanted size; the caller checks the result.
struct PreviewCamera {
    // The devices are set before the build because the build enumerates them. The result is kept
    // in built, as a constructor cannot use gtest's ASSERT macros.
    PreviewCamera(const std::string& devices, int index, int width, int height) {
        test::UseTestDevices(devices);
        built = camera.BuildPreviewGraph(index, width, height);
    }
    // Stops the graph even when a failed ASSERT leaves the test early. After a test that already
    // called StopGraph this is a second call, which StopGraph has to accept.
    ~PreviewCamera() { camera.StopGraph(); }
    Orv_Camera camera;
    bool built = false;
};

// Checks the frame in frameBuffer (red, green, blue, alpha, top row first) against the test
// picture of the camera.
// Pixels closer than margin to a quadrant border are left out.
void ExpectTestPicture(const Orv_Camera& camera, int cameraIndex, int tolerance, int margin) {
    const int width = camera.frameWidth;
    const int height = camera.frameHeight;
    // Size and pointer are checked before any pixel is read. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(camera.frameBufferSize, width * height * 4);
    ASSERT_NE(camera.frameBuffer, nullptr);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        // With a height of 480 and a margin of 2, rows 239 to 241 are skipped; the columns are
        // treated the same way.
        if (std::abs(y - height / 2) < margin) {
            continue;
        }
        // Widened to size_t before multiplying, so the offset is not computed in int.
        const uint8_t* row = camera.frameBuffer + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            if (std::abs(x - width / 2) < margin) {
                continue;
            }
            const test::Bgr expected = test::TestPictureBgr(cameraIndex, x, y, width, height);
            for (int channel = 0; channel < 3; ++channel) {
                // Blue, channel 0, is byte 2 of the pixel and red, channel 2, is byte 0. Alpha is
                // not compared.
                const int actual = row[x * 4 + 2 - channel];  // expected is blue, green, red
                if (std::abs(actual - int(expected[size_t(channel)])) > tolerance) {
                    // Only the first five wrong pixel values are reported one by one, so a wholly
                    // wrong picture does not flood the log; the total shows in the check at the
                    // end.
                    if (++wrong <= 5) {
                        ADD_FAILURE()
                            << "pixel (" << x << ", " << y << ") channel " << channel << " is "
                            << actual << ", expected " << int(expected[size_t(channel)]);
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(PreviewGraph, WebcamDeliversTheTestPictureTopRowFirst) {
    PreviewCamera preview("webcam", 0, 640, 480);
    Orv_Camera& camera = preview.camera;
    ASSERT_TRUE(preview.built);
    EXPECT_EQ(camera.captureSizes, kWebcamSizes);
    EXPECT_EQ(camera.frameWidth, 640);
    EXPECT_EQ(camera.frameHeight, 480);
    ASSERT_TRUE(FetchFirstFrame(camera));
    ExpectTestPicture(camera, 0, kYuy2Tolerance, kYuy2Margin);
}

TEST(PreviewGraph, SizeIsTheOfferedOneOrTheDevicesCurrentOne) {
    struct Case {
        const char* devices;
        int width;
        int height;
        int expectedWidth;
        int expectedHeight;
    };
    // A size the camera offers is used exactly. Any other request, 0x0 included, leaves the camera
    // at its current format and is not rounded to the nearest size: "wide" asked for 640x480 gives
    // 800x480.
    const Case cases[] = {
        {"webcam", 320, 240, 320, 240},  {"webcam", 160, 120, 160, 120},
        {"webcam", 1024, 768, 640, 480}, {"webcam", 0, 0, 640, 480},
        {"large", 640, 480, 640, 480},   {"large", 2048, 1536, 1280, 1024},
        {"wide", 640, 600, 640, 600},    {"wide", 640, 480, 800, 480},
        {"mjpeg", 320, 240, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.devices) + " at " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        // Made anew for each case, so its destructor stops the graph before the next case changes
        // the devices.
        PreviewCamera preview(c.devices, 0, c.width, c.height);
        ASSERT_TRUE(preview.built);
        EXPECT_EQ(preview.camera.frameWidth, c.expectedWidth);
        EXPECT_EQ(preview.camera.frameHeight, c.expectedHeight);
        ASSERT_TRUE(FetchFirstFrame(preview.camera));
        EXPECT_EQ(preview.camera.frameBufferSize, c.expectedWidth * c.expectedHeight * 4);
    }
}

TEST(PreviewGraph, MjpegCameraPreviewsLikeAnUncompressedOne) {
    PreviewCamera preview("mjpeg", 0, 640, 480);
    ASSERT_TRUE(preview.built);
    EXPECT_EQ(preview.camera.captureSizes, (Sizes{"640x480", "320x240"}));
    ASSERT_TRUE(FetchFirstFrame(preview.camera));
    // JPEG is lossy and blurs the quadrant borders, so this check uses the fixture's own tolerance
    // and margin for it.
    ExpectTestPicture(preview.camera, 0, test::kMjpegTolerance, test::kMjpegBorderMargin);
}

TEST(PreviewGraph, ASizeOfferedInTwoFormatsStandsTwiceAndTheFirstIsUsed) {
    PreviewCamera preview("twoformats", 0, 640, 480);
    ASSERT_TRUE(preview.built);
    EXPECT_EQ(preview.camera.captureSizes, (Sizes{"640x480", "640x480", "320x240"}));
    media::MediaType format;
    // Both 640x480 entries look alike in captureSizes, so the format is read from the source's pin
    // to see which one was used.
    ASSERT_TRUE(media::QueryStreamConfig(preview.camera.sourceOutPin)->GetFormat(&format));
    EXPECT_EQ(format.subtype, media::kSubtypeYuy2);
    ASSERT_TRUE(FetchFirstFrame(preview.camera));
    ExpectTestPicture(preview.camera, 0, kYuy2Tolerance, kYuy2Margin);
}

TEST(PreviewGraph, TheSecondOfTwoCamerasShowsItsOwnPicture) {
    // The index selects both the device and the expected picture, so opening the wrong camera
    // shows as wrong pixels.
    for (int index : {0, 1}) {
        PreviewCamera preview("two-webcams", index, 320, 240);
        ASSERT_TRUE(preview.built);
        ASSERT_TRUE(FetchFirstFrame(preview.camera));
        ExpectTestPicture(preview.camera, index, kYuy2Tolerance, kYuy2Margin);
    }
}

TEST(PreviewGraph, PositionsWithoutADeviceFailAtTheCaptureFilter) {
    test::UseTestDevices("webcam");
    // There is one device, so 1 equals the count. Neither 1 nor -1 is stopped by the early check,
    // and both fail only when the capture filter is bound, with the renderer and grabber already
    // made.
    for (int index : {-1, 1}) {
        Orv_Camera camera;
        EXPECT_FALSE(camera.BuildPreviewGraph(index, 320, 240)) << index;
        EXPECT_NE(camera.graph, nullptr) << "the graph was made before the failing step";
        EXPECT_NE(camera.nullRenderer, nullptr);
        EXPECT_NE(camera.videoGrabber, nullptr);
        EXPECT_EQ(camera.videoSource, nullptr);
        EXPECT_EQ(camera.sourceOutPin, nullptr);
        EXPECT_TRUE(camera.captureSizes.empty());
        // A half-built camera must refuse the fetch, both before and after StopGraph, and
        // StopGraph must accept being called twice.
        EXPECT_FALSE(camera.FetchFrame());
        camera.StopGraph();
        EXPECT_EQ(camera.graph, nullptr);
        EXPECT_FALSE(camera.FetchFrame());
        camera.StopGraph();
    }
    Orv_Camera beyond;
    // 2 is past the count of one, so unlike 1 it is refused before the graph is created.
    EXPECT_FALSE(beyond.BuildPreviewGraph(2, 320, 240));
    EXPECT_EQ(beyond.graph, nullptr) << "an index past the count fails before any object";
    beyond.StopGraph();
}

TEST(PreviewGraph, WithoutAnyDeviceTheBuildFailsBeforeMakingAnything) {
    test::UseTestDevices("");
    Orv_Camera camera;
    // Index 0 is not past a count of 0, so the empty list has to be refused in its own right. That
    // happens after the enumeration, which is why audioCompressors is already filled.
    EXPECT_FALSE(camera.BuildPreviewGraph(0, 320, 240));
    EXPECT_TRUE(camera.videoDevices.empty());
    EXPECT_FALSE(camera.audioCompressors.empty()) << "the build enumerated the catalogues";
    EXPECT_EQ(camera.graph, nullptr);
    EXPECT_EQ(camera.mediaControl, nullptr);
    EXPECT_EQ(camera.videoGrabberFilter, nullptr);
    EXPECT_FALSE(camera.FetchFrame());
    camera.StopGraph();
}

TEST(PreviewGraph, StopGraphOnABuiltGraphThatNeverRanIsHarmless) {
    PreviewCamera preview("webcam", 0, 320, 240);
    ASSERT_TRUE(preview.built);
    // No frame was fetched before this, so there is no buffer to keep and later fetches must fail.
    preview.camera.StopGraph();
    EXPECT_EQ(preview.camera.frameBuffer, nullptr);
    EXPECT_FALSE(preview.camera.FetchFrame());
}

TEST(PreviewGraph, ALostDeviceFailsTheFetchAndANewCameraRecovers) {
    {
        // The device is lost after a few frames. The enclosing block destroys this camera before
        // the next one is built.
        PreviewCamera preview("camera(fail-after=5):Flaky Camera=YUY2:320x240@30", 0, 320, 240);
        ASSERT_TRUE(preview.built);
        ASSERT_TRUE(FetchFirstFrame(preview.camera));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Frames come about every 33 ms but this asks every 5 ms, so FetchFrame has to stay true
        // between frames; otherwise the loop would end before the loss.
        while (preview.camera.FetchFrame() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Tells the two ways out of the loop apart: if it merely ran out of time, the fetch would
        // still succeed and this fails.
        EXPECT_FALSE(preview.camera.FetchFrame());
        EXPECT_TRUE(preview.camera.mediaEvents->HasFailed());
        EXPECT_FALSE(preview.camera.mediaEvents->ErrorMessage().empty());
    }
    PreviewCamera again("webcam", 0, 320, 240);
    ASSERT_TRUE(again.built);
    ASSERT_TRUE(FetchFirstFrame(again.camera));
    ExpectTestPicture(again.camera, 0, kYuy2Tolerance, kYuy2Margin);
}

}  // namespace
}  // namespace orv
