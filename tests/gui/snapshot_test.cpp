// "Snap shot" and "Timer shot" of the real program: the JPEG files they write.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/panel/saved_folders.h"
#include "settings/settings_save.h"
#include "tests/support/calendar_time.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// A folder that does not exist gives an empty list, not an exception: the iterator built with an
// error_code starts at its end. The order of the paths is whatever the directory gives, so callers
// must not rely on it.
std::vector<fs::path> Pictures(const GuiSession& session) {
    std::vector<fs::path> found;
    fs::path folder = fs::path(session.Folder()) / "images";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".jpg") {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Takes one snapshot and returns the picture written, removing the file.
cv::Mat SnapShot(GuiSession& session, const WindowRect& main) {
    // The images folder has to hold no .jpg beforehand, because the new picture is recognised by
    // being the only one. With an older one present the count is 2, the result is an empty Mat and
    // both files stay, so later calls fail too.
    session.Click(main, kSnapShotButton.x, kSnapShotButton.y);
    if (!DismissBox(session, "Message")) {
        return {};
    }
    // The folder is read only after the box has been answered; looking right after the click could
    // come before the file is written.
    std::vector<fs::path> files = Pictures(session);
    if (files.size() != 1) {
        return {};
    }
    // imread decodes the whole file into memory, so the file can go before the picture is used. An
    // undecodable file gives an empty Mat and is removed as well.
    cv::Mat picture = cv::imread(files[0].string());
    fs::remove(files[0]);
    return picture;
}

// Snapshots until the picture saved shows the camera's test picture: after a change of size or
// device the display image stays black until the first frame at the new size is converted.
cv::Mat SnapShotOfCamera(GuiSession& session, const WindowRect& main, int cameraIndex) {
    cv::Mat picture;
    // The first test sees an empty Mat, which has to count as no test picture for a shot to be
    // taken. After 20 misses the last picture is returned as it is, possibly black or empty, so
    // callers check its content again.
    for (int attempt = 0; attempt < 20 && !ShowsTestPicture(picture, cameraIndex); ++attempt) {
        picture = SnapShot(session, main);
    }
    return picture;
}

// Only clicks: nothing here waits for the new size to take effect, which is why callers follow
// with a wait for the picture or with repeated shots.
void SelectCaptureSize(GuiSession& session, const WindowRect& main, const char* label) {
    Point button = CaptureSizeButton(label);
    session.Click(main, button.x, button.y);
}

TEST(SnapshotTest, PicturesHaveTheSizeOfTheSelectionAndShowWhatTheWindowShows) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    WindowRect main = live.main;
    WindowRect video = live.video;
    ASSERT_NE(video.id, 0u) << "no live test picture";

    struct Case {
        const char* label;
        int width;
        int height;
    };
    // All sizes run in one session, so each pass also covers the change from the size before it.
    for (const Case& c :
         {Case{"100K", 320, 240}, Case{"300K", 640, 480}, Case{"8.0 MP", 3264, 2448}}) {
        SelectCaptureSize(session, main, c.label);
        ASSERT_TRUE(WaitForTestPicture(session, video, 0)) << c.label;
        cv::Mat picture = SnapShotOfCamera(session, main, 0);
        ASSERT_FALSE(picture.empty()) << c.label;
        EXPECT_EQ(picture.cols, c.width) << c.label;
        EXPECT_EQ(picture.rows, c.height) << c.label;
        EXPECT_TRUE(ShowsTestPicture(picture, 0)) << c.label;
    }
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// A USB camera runs "2.0 MP" from JPEG; its frames reach the display in the decoder's layout,
// and the still converts the whole frame.
TEST(SnapshotTest, AJpegCamerasPictureIsTheWholeDecodedFrame) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "usb");
    WindowRect main = live.main;
    WindowRect video = live.video;
    ASSERT_NE(video.id, 0u) << "no live test picture";
    SelectCaptureSize(session, main, "2.0 MP");
    ASSERT_TRUE(WaitForTestPicture(session, video, 0));
    cv::Mat picture = SnapShotOfCamera(session, main, 0);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.cols, 1600);
    EXPECT_EQ(picture.rows, 1200);
    EXPECT_TRUE(ShowsTestPicture(picture, 0));
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// Pixels of the red quadrant where blue and green stand out: the stamp's (10, 10, 255) text
// and its anti-aliased edge, within what JPEG leaves of them.
int StampPixels(const cv::Mat& picture, const cv::Rect& area) {
    // Channels are in BGR order. Plain red (0, 0, 255) has a blue and green sum of 0 and is left
    // out, while the text gives 10 + 10 = 20; the limit of 12 leaves room for JPEG losses on both
    // sides.
    return CountPixels(picture, area,
                       [](const cv::Vec3b& p) { return p[2] > 180 && p[0] + p[1] >= 12; });
}

TEST(SnapshotTest, ShowTimePutsTheStampIntoThePicture) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    WindowRect main = live.main;
    WindowRect video = live.video;
    ASSERT_NE(video.id, 0u) << "no live test picture";

    const cv::Rect stampArea(8, 0, 150, 18);  // 320 x 240: base line 12 rows down, 12 in
    // Same size as stampArea and still inside the 160 x 120 red quadrant: it ends at x = 158 and y
    // = 78. Red spoiled by compression would be counted here too, so a low count ties the high one
    // to the stamp.
    const cv::Rect belowStamp(8, 60, 150, 18);
    // Taken before the button is pressed, as the reference without a stamp. The capture size has
    // not changed since the live picture was seen, so a single shot is enough.
    cv::Mat plain = SnapShot(session, main);
    ASSERT_FALSE(plain.empty());
    session.Click(main, kShowTimeButton.x, kShowTimeButton.y);
    cv::Mat stamped;
    // The limit of 40 is the one checked below, so the loop ends with the first shot that passes,
    // or after 20 shots with one that fails there.
    for (int attempt = 0; attempt < 20 && StampPixels(stamped, stampArea) <= 40; ++attempt) {
        stamped = SnapShot(session, main);  // the stamp comes with the next frame
        ASSERT_FALSE(stamped.empty());
    }
    EXPECT_LT(StampPixels(plain, stampArea), 10);
    EXPECT_GT(StampPixels(stamped, stampArea), 40);
    EXPECT_LT(StampPixels(stamped, belowStamp), 10);
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

TEST(SnapshotTest, TimerShotCountsDownAndTakesOnePicture) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    WindowRect main = live.main;
    WindowRect video = live.video;
    ASSERT_NE(video.id, 0u) << "no live test picture";

    // Started before the click, so the measured time also holds the click and the wait for the
    // box. It can only be compared with a lower limit.
    auto pressed = std::chrono::steady_clock::now();
    session.Click(main, kTimerShotButton.x, kTimerShotButton.y);
    const cv::Rect countdown(390, 71, 20, 25);
    // Takes a new screenshot at each call, so the waits below follow the changing window.
    auto redPixels = [&] {
        return CountPixels(session.Screenshot(main), countdown,
                           [](const cv::Vec3b& p) { return p[2] > 150 && p[1] < 90 && p[0] < 90; });
    };
    // Has to come before the box is answered, since the count is expected to disappear after the
    // shot. A failure here does not stop the test, and the file checks still run.
    EXPECT_TRUE(WaitUntil([&] { return redPixels() > 5; }, kWindowLimit)) << "no red count";
    ASSERT_TRUE(DismissBox(session, "Message"));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_GT(seconds, 3.0);
    EXPECT_EQ(Pictures(session).size(), 1u);
    EXPECT_EQ(session.FindWindow("Message", Millis(2000)).id, 0u) << "a second shot";
    EXPECT_TRUE(WaitUntil([&] { return redPixels() == 0; }, kWindowLimit)) << "count stays";
    // Counted again after the waits above, which catches a second file written without a box of
    // its own.
    EXPECT_EQ(Pictures(session).size(), 1u);
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// Binary mode keeps the bytes unchanged for the comparison. A file that cannot be opened reads as
// an empty string, so a deleted one also differs from its remembered text.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of every second's name from a little before now to minutes ahead stands for a
// snapshot taken earlier in that second, so each new snapshot meets a name already taken.
TEST(SnapshotTest, TwoSnapshotsInOneSecondGiveTwoFilesAndReplaceNothing) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const fs::path images = fs::path(session.Folder()) / "images";
    // Needed because an ofstream creates files but no folders. It does not throw when the folder
    // is already there.
    fs::create_directory(images);
    std::map<fs::path, std::string> earlier;
    const std::time_t now = std::time(nullptr);
    // Covers 302 seconds, from now - 2 to now + 299; both shots must fall within them to meet a
    // taken name.
    for (std::time_t when = now - 2; when < now + 300; ++when) {
        fs::path taken = images / (LocalTimeName(when) + ".jpg");
        // The temporary stream closes at the end of this statement, so the text is on disk when
        // Contents reads it back.
        std::ofstream(taken) << "taken at " << when;
        earlier[taken] = Contents(taken);
    }

    for (int shot = 0; shot < 2; ++shot) {
        // SnapShot cannot be used here: with hundreds of .jpg files in the folder it would return
        // an empty picture.
        session.Click(live.main, kSnapShotButton.x, kSnapShotButton.y);
        ASSERT_TRUE(DismissBox(session, "Message")) << shot;
    }

    std::vector<std::string> made;
    for (const fs::path& file : Pictures(session)) {
        // Pictures builds its paths from the same folder expression as the map's keys, so equal
        // files compare equal.
        if (earlier.count(file) == 0) {
            made.push_back(file.filename().string());
            EXPECT_EQ(IdentifiedImage(file.string()), "JPEG 320x240") << file;
        }
    }
    ASSERT_EQ(made.size(), 2u);
    std::string firstTime;
    std::string secondTime;
    int first = 0;
    int second = 0;
    // The directory order is arbitrary, so made[0] may be the later shot. In different seconds
    // both numbers are 2; in the same second they are 2 and 3 in either order.
    ASSERT_TRUE(SplitNumberedName(made[0], ".jpg", &firstTime, &first)) << made[0];
    ASSERT_TRUE(SplitNumberedName(made[1], ".jpg", &secondTime, &second)) << made[1];
    EXPECT_TRUE(first >= 2 && first <= 3 && second >= 2 && second <= 3) << first << second;
    if (firstTime == secondTime) {  // the same second: the later one takes the next number
        EXPECT_NE(first, second);
    }
    for (const auto& [file, contents] : earlier) {
        EXPECT_EQ(Contents(file), contents) << file << " was replaced";
    }
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

TEST(SnapshotTest, AnEmptyPhotoFolderGivesErrorPathAndNoFile) {
    GuiSession session;
    // Written before StartControlWindow launches the program, so the folders are in place when it
    // starts.
    ASSERT_TRUE(SaveSettingsFile(session.Folder() + "/" + kSettingsFileName,
                                 FoldersTree({"", "videos\\"}), true));
    WindowRect main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    session.Click(main, kSnapShotButton.x, kSnapShotButton.y);
    // The box comes for a failed shot as well, so answering it proves no success; the folder
    // checks do the deciding.
    EXPECT_TRUE(DismissBox(session, "Message"));
    // Stricter than the next check, since Pictures is also empty for an existing folder without
    // pictures.
    EXPECT_FALSE(fs::exists(fs::path(session.Folder()) / "images"));
    EXPECT_TRUE(Pictures(session).empty());
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// A camera that sends no frame at all leaves the display image black: a snapshot then saves
// nothing and does not say "Complete".
TEST(SnapshotTest, NoPictureIsSavedBeforeTheCameraSentOne) {
    GuiSession session;
    WindowRect main = StartControlWindow(session, "camera(fail-after=0):Dead=YUY2:320x240");
    ASSERT_NE(main.id, 0u);
    // This first box belongs to the camera's failure. Left open, it would be taken for the
    // snapshot's box further down.
    ASSERT_TRUE(DismissBox(session, "Message")) << "the camera's failure is not reported";
    session.Click(main, kSnapShotButton.x, kSnapShotButton.y);
    EXPECT_TRUE(DismissBox(session, "Message"));
    EXPECT_FALSE(fs::exists(fs::path(session.Folder()) / "images"));
    EXPECT_TRUE(Pictures(session).empty());
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

TEST(SnapshotTest, ADeviceChangeGoesBackTo320x240OnTheOtherCamera) {
    GuiSession session;
    WindowRect main = StartControlWindow(session, "two-webcams");
    ASSERT_NE(main.id, 0u);
    WindowRect video = WaitForEmbeddedVideoWindow(session, main);
    ASSERT_NE(video.id, 0u);
    // Moves away from the start-up size first; otherwise 320 x 240 at the end would not show that
    // the device change reset it.
    SelectCaptureSize(session, main, "300K");
    ASSERT_TRUE(WaitForTestPicture(session, video, 0));

    ASSERT_TRUE(ChooseNextVideoDevice(session, main)) << "the device menu does not open";
    // Index 1 stands for the second camera's picture, so a leftover picture of the first one does
    // not end the wait.
    ASSERT_TRUE(WaitForTestPicture(session, video, 1)) << "the second camera does not show";
    cv::Mat picture = SnapShotOfCamera(session, main, 1);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.cols, 320);
    EXPECT_EQ(picture.rows, 240);
    EXPECT_TRUE(ShowsTestPicture(picture, 1));
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
