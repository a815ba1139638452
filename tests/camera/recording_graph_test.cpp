// The recording graph on the test devices: the stamp and the row order of the recorded and of
// the displayed frames, a device that does not offer the wanted size, and a camera that fails
// while it records.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <opencv2/imgproc.hpp>

#include "platform/media/graph/graph.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/camera/recording_helpers.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

// The display copy (red, green, blue, alpha, top row first) as a blue-green-red picture.
cv::Mat DisplayedPicture(const VideoGrabCBClass& callback) {
    cv::Mat picture;
    callback.WithNewestFrame([&](const uint8_t* pixels, int width, int height) {
        const cv::Mat rgba(height, width, CV_8UC4, const_cast<uint8_t*>(pixels));
        cv::cvtColor(rgba, picture, cv::COLOR_RGBA2BGR);
    });
    return picture;
}

bool HasIndex(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    return bytes.find("idx1") != std::string::npos;
}

class RecordingGraph : public ::testing::Test {
  protected:
    void SetUp() override { UseTestDevices("webcam"); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name + ".avi"; }

  private:
    std::string folder_ = MakeSubfolder("recordings");
};

// The stamp is drawn on the upright frame and reaches file and display: base line and left end
// 24 pixels from the top-left corner at 480 lines; nothing is turned on the way to the file.
TEST_F(RecordingGraph, TheStampIsInTheFileAndTheDisplayCopyBothUpright) {
    const std::string path = Path("stamped");
    RecordingRequest request = Request(path, 640, 480);
    request.showTime = true;
    auto camera = std::make_unique<Orv_Camera>();
    ASSERT_TRUE(camera->BuildRecordingGraph(request));
    ASSERT_TRUE(RunFor(*camera, 1.0));
    const cv::Mat displayed = DisplayedPicture(*camera->recordCallback);
    camera->recordCallback->SetShowTime(false);  // from the next frame on, no stamp
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const cv::Mat displayedPlain = DisplayedPicture(*camera->recordCallback);
    camera->StopGraph();

    const cv::Rect stampArea(20, 0, 300, 30);
    const cv::Rect belowStamp(20, 120, 300, 30);
    EXPECT_TRUE(ShowsTestPicture(displayed, 0));
    EXPECT_GT(StampPixels(displayed, stampArea), 100);
    EXPECT_EQ(StampPixels(displayed, belowStamp), 0);
    EXPECT_EQ(StampPixels(displayedPlain, stampArea), 0);

    ExpectPlayableFile(path, 640, 480, "stamped");
    const FirstAndLast pictures = DecodeFirstAndLastFrame(path, 640, 480);
    EXPECT_GT(StampPixels(pictures.first, stampArea), 100);
    EXPECT_LT(StampPixels(pictures.first, belowStamp), 10);
    EXPECT_LT(StampPixels(pictures.last, stampArea), 10) << "switched off during the recording";
}

// A size the device does not offer: it records at its current size, the callback leaves those
// frames alone, and frameWidth x frameHeight stay 0 x 0 for the preview that follows.
TEST_F(RecordingGraph, ASizeTheDeviceDoesNotOfferRecordsAtItsCurrentSize) {
    const std::string path = Path("unoffered");
    RecordingRequest request = Request(path, 500, 400);
    request.showTime = true;
    auto camera = std::make_unique<Orv_Camera>();
    ASSERT_TRUE(camera->BuildRecordingGraph(request));
    EXPECT_EQ(camera->frameWidth, 0);
    EXPECT_EQ(camera->frameHeight, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(camera->recordCallback->WithNewestFrame([](const uint8_t*, int, int) {}));
    camera->StopGraph();
    ExpectPlayableFile(path, 640, 480, "unoffered");
}

// A camera that fails while it records (as an unplugged one does): the stop still drains the
// graph, so the file is complete, with its index, and holds what was recorded.
TEST_F(RecordingGraph, ACameraFailingDuringTheRecordingStillLeavesACompleteFile) {
    UseTestDevices("camera(fail-after=45):Flaky Camera=YUY2:320x240;microphone:Microphone");
    const std::string path = Path("failing");
    auto camera = std::make_unique<Orv_Camera>();
    ASSERT_TRUE(camera->BuildRecordingGraph(Request(path, 320, 240)));
    ASSERT_TRUE(WaitUntil([&] { return camera->mediaEvents->HasFailed(); }, Millis(20000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the sound goes on
    camera->StopGraph();
    EXPECT_TRUE(HasIndex(path));
    const AviFacts facts = ProbeAvi(path);
    ASSERT_TRUE(facts.readable);
    ASSERT_EQ(facts.Count("video"), 1);
    EXPECT_GE(facts.First("video")->packets, 40);
    EXPECT_EQ(DecodeErrors(path), "");
}

}  // namespace
}  // namespace orv::test
