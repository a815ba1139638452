// Watching devices come and go, on test devices that a file plugs in and pulls out: the watch
// tells of each change, the catalogue follows, an entry binds its own device whatever came or
// went before it, and a running camera whose device goes fails as an unplugged one does.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/device_entry.h"
#include "capture/orv_camera.h"
#include "platform/media/devices/device_watch.h"
#include "platform/media/graph/filter.h"
#include "platform/media/graph/graph.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/support/test_env.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using media::DeviceCategory;

const std::string kCameraA = "camera(node=0):Camera A=YUY2:320x240";
const std::string kCameraB = "camera(node=1):Camera B=YUY2:320x240";
const std::string kMicrophone = "microphone(node=0,tone=880):Microphone";

// Counts the watch's calls; they come on the provider's thread.
class Changes {
  public:
    void Note() {
        std::lock_guard<std::mutex> guard(lock_);
        ++count_;
        arrived_.notify_all();
    }
    int Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }
    bool WaitBeyond(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, 30s, [&] { return count_ > count; });
    }

  private:
    std::mutex lock_;
    std::condition_variable arrived_;
    int count_ = 0;
};

class DeviceWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = test::MakeSubfolder("watched") + "/devices.txt";
        Write({kCameraA, kCameraB, kMicrophone});
        setenv("ORV_TEST_DEVICES_FILE", path_.c_str(), 1);
        ASSERT_TRUE(media::WatchDevices([this] { changes_.Note(); }));
    }
    void TearDown() override {
        media::StopWatchingDevices();
        unsetenv("ORV_TEST_DEVICES_FILE");
    }
    // Writes the list whole and renames it into place, and waits until the watch told of it.
    void Change(const std::vector<std::string>& items) {
        const int before = changes_.Count();
        Write(items);
        ASSERT_TRUE(changes_.WaitBeyond(before)) << "the watch never told of the change";
    }
    std::vector<std::string> Paths(DeviceCategory category) {
        std::vector<std::string> paths;
        for (const DeviceEntry& entry : ListCatalogue(category)) {
            paths.push_back(entry.devicePath);
        }
        return paths;
    }

    Changes changes_;

  private:
    void Write(const std::vector<std::string>& items) {
        std::string text;
        for (const std::string& item : items) {
            text += item + ";";
        }
        std::ofstream(path_ + ".new") << text;
        std::filesystem::rename(path_ + ".new", path_);
    }
    std::string path_;
};

bool FetchFirstFrame(Orv_Camera& camera) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < limit) {
        if (camera.FetchFrame()) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

bool WaitForFailure(Orv_Camera& camera) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < limit) {
        camera.FetchFrame();
        if (camera.mediaEvents->HasFailed()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST_F(DeviceWatchTest, TheCatalogueFollowsPlugsAndEntriesBindTheirOwnDevice) {
    const std::vector<DeviceEntry> atStart = ListCatalogue(DeviceCategory::VideoInput);
    ASSERT_EQ(atStart.size(), 2u);
    EXPECT_EQ(Paths(DeviceCategory::AudioInput),
              std::vector<std::string>{"/dev/orvanta-test/audio0"});

    // Camera A goes: B is now first, and the entry listed before still binds B.
    Change({kCameraB, kMicrophone});
    const std::vector<DeviceEntry> afterPull = ListCatalogue(DeviceCategory::VideoInput);
    ASSERT_EQ(afterPull.size(), 1u);
    EXPECT_EQ(afterPull[0].devicePath, "/dev/orvanta-test/video1");
    EXPECT_TRUE(media::SameMember(afterPull[0].member, atStart[1].member))
        << "a device that stays is listed as the same object";
    EXPECT_EQ(CatalogueIndexOf(afterPull, atStart[1]), 0);
    EXPECT_EQ(CatalogueIndexOf(afterPull, atStart[0]), -1);
    Orv_Camera camera;
    media::Filter source;
    camera.BindVideoDevice(atStart[1], &source);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->DevicePath(), "/dev/orvanta-test/video1");

    // Plugged back in: the same device by its path, a new object.
    Change({kCameraB, kCameraA, kMicrophone});
    const std::vector<DeviceEntry> afterReplug = ListCatalogue(DeviceCategory::VideoInput);
    ASSERT_EQ(afterReplug.size(), 2u);
    EXPECT_EQ(afterReplug[1].devicePath, "/dev/orvanta-test/video0");
    EXPECT_TRUE(SameDevice(afterReplug[1], atStart[0]));
    EXPECT_FALSE(media::SameMember(afterReplug[1].member, atStart[0].member));

    // The microphone goes and comes, as a sound server's source does.
    Change({kCameraB, kCameraA});
    EXPECT_TRUE(Paths(DeviceCategory::AudioInput).empty());
    Change({kCameraB, kCameraA, kMicrophone});
    EXPECT_EQ(Paths(DeviceCategory::AudioInput).size(), 1u);
}

TEST_F(DeviceWatchTest, ARunningCameraWhoseDeviceGoesFailsWithAReadError) {
    const std::vector<DeviceEntry> cameras = ListCatalogue(DeviceCategory::VideoInput);
    ASSERT_EQ(cameras.size(), 2u);
    Orv_Camera running;
    ASSERT_TRUE(running.BuildPreviewGraph(cameras[1], 320, 240));
    ASSERT_TRUE(FetchFirstFrame(running));
    EXPECT_EQ(running.videoDevice.devicePath, cameras[1].devicePath);

    Change({kCameraA, kMicrophone});
    ASSERT_TRUE(WaitForFailure(running)) << "the camera of a pulled-out device runs on";
    EXPECT_NE(running.mediaEvents->ErrorMessage().find("Camera B"), std::string::npos)
        << running.mediaEvents->ErrorMessage();
    running.StopGraph();

    // An entry of the device that went binds a source that fails at once, as v4l2src does.
    Orv_Camera stale;
    stale.BuildPreviewGraph(1, 320, 240);  // its own fresh catalogue has camera A only
    EXPECT_EQ(stale.videoSource, nullptr) << "a position past the fresh list binds nothing";
    Orv_Camera gone;
    gone.videoDevices = cameras;
    ASSERT_TRUE(gone.BuildPreviewGraph(cameras[1], 320, 240));
    EXPECT_TRUE(WaitForFailure(gone));
    gone.StopGraph();
}

}  // namespace
}  // namespace orv
