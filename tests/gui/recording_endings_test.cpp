// Every way the program or one of its takes can end: the file it leaves and what the user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/panel/saved_folders.h"
#include "settings/settings_file.h"
#include "settings/settings_save.h"
#include "tests/support/avi_fixtures.h"
#include "tests/support/calendar_time.h"
#include "tests/support/control_window.h"
#include "tests/support/media_check.h"
#include "tests/support/setting_index.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

Folders SavedFolders(const GuiSession& session) {
    Folders folders{"<none>", "<none>"};
    RestoreFolders(LoadSettingsFile(session.Folder() + "/" + kSettingsFileName), &folders);
    return folders;
}

constexpr double kFrameSeconds = 1.0 / 30;
constexpr Millis kRecordedTime{3000};
// The controls a recording makes inactive, and "Record" itself, as drawn in the control window.
const cv::Rect kRecordButtonArea{4, 4, 118, 30};
const cv::Rect kRecordLabelArea{30, 12, 76, 15};  // inside the focus frame
const cv::Rect kVideoDeviceArea{38, 61, 140, 26};
const cv::Rect kControlAreas[] = {
    {24, 100, 100, 371}, {38, 61, 140, 26}, {133, 4, 90, 30},   {244, 4, 90, 30},
    {24, 481, 100, 109}, {354, 4, 90, 30},  {426, 61, 140, 26}, {619, 61, 140, 26},
    {188, 61, 140, 26},  {340, 61, 38, 26}, kRecordButtonArea,
};

std::vector<fs::path> Videos(const std::string& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".avi") {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SameLook(const cv::Mat& now, const cv::Mat& before, const cv::Rect& area) {
    cv::Mat difference;
    cv::absdiff(now(area), before(area), difference);
    cv::Mat gray;
    cv::cvtColor(difference, gray, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(gray > 8) <= 20;
}

uintmax_t SizeOf(const fs::path& path) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Whether the control window looks as it did before the recording: "Record" up with its
// label, every control active. Areas where a click has put the focus frame are skipped,
// except for the text of "Record" itself.
bool LooksAsBefore(const cv::Mat& now, const cv::Mat& before,
                   const std::vector<cv::Rect>& focusMoved) {
    if (now.empty() || now.size() != before.size()) {
        return false;
    }
    for (const cv::Rect& area : kControlAreas) {
        if (std::find(focusMoved.begin(), focusMoved.end(), area) != focusMoved.end()) {
            continue;
        }
        if (!SameLook(now, before, area)) {
            return false;
        }
    }
    return SameLook(now, before, kRecordLabelArea);
}

// A small file system of its own for the video folder, to fill up; unmounted when the test ends.
class SmallDisk {
  public:
    SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
        fs::create_directories(folder_);
        mounted_ =
            RunTool({"mount", "-t", "tmpfs", "-o", std::string("size=") + size, "tmpfs", folder_})
                .exitCode == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            RunTool({"umount", "-l", folder_});
        }
    }
    bool Mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// How a case ends the recording it has started.
enum class Ending {
    kRecordButton,     // the user's own stop, for comparison
    kCameraFails,      // the camera's fail-when file appears
    kMicrophoneFails,  // the microphone's fail-when file appears
    kDiskFills,        // the video folder is a small disk that the recording fills
    kWriteFails,       // another writer fills that disk at once; the file is finished later
    kKill,             // SIGKILL; the next start repairs the file
    kSignal,           // a signal that asks the program to end; it ends with exit code 0
    kDeviceChange,     // "Property" and its closed frame make "Video Device" active again
};

struct EndingCase {
    const char* name;
    Ending ending;
    const char* box;       // the one message box the ending shows ("" for none)
    int signalNumber = 0;  // for kSignal
};

const EndingCase kEndings[] = {
    {"the Record button", Ending::kRecordButton, ""},
    {"the camera failing", Ending::kCameraFails, "Error"},
    {"the microphone failing", Ending::kMicrophoneFails, "Error"},
    {"a full disk", Ending::kDiskFills, "Error"},
    {"a write error", Ending::kWriteFails, "Error"},
    {"kill -9 and a new start", Ending::kKill, "Message"},
    {"SIGTERM", Ending::kSignal, "", SIGTERM},
    {"SIGINT", Ending::kSignal, "", SIGINT},
    {"SIGHUP", Ending::kSignal, "", SIGHUP},
    {"a device change", Ending::kDeviceChange, ""},
};

constexpr Point kPropertyButton{510, 19};

// Opens the camera's property frame and closes it, which makes "Video Device" active during
// the recording, then chooses the second camera there.
void ChangeDevice(GuiSession& session, const WindowRect& main) {
    session.Click(main, kPropertyButton.x, kPropertyButton.y);
    WindowRect frame = FindPropertyFrame(session);
    ASSERT_NE(frame.id, 0u) << "no property frame";
    session.PressKey(frame, "Escape");
    ASSERT_TRUE(WaitUntil([&] { return session.Refresh(frame).id == 0; }, kWindowLimit));
    const size_t windows = session.TopLevelWindows();
    ASSERT_TRUE(WaitUntil(
        [&] {
            session.Click(main, kVideoDeviceChoice.x, kVideoDeviceChoice.y);
            return WaitUntil([&] { return session.TopLevelWindows() > windows; }, Millis(1000));
        },
        kWindowLimit))
        << "the device menu does not open";
    session.PressKey(main, "Down");
    session.PressKey(main, "Return");
}

// After an ending: the user told once, the preview back, "Record" up and the controls active;
// then the program closes normally.
void ExpectPreviewBack(GuiSession& session, const WindowRect& main, const cv::Mat& before,
                       const EndingCase& c) {
    const int camera = c.ending == Ending::kDeviceChange ? 1 : 0;
    if (*c.box != '\0') {
        EXPECT_TRUE(DismissBox(session, c.box)) << "the user is not told";
        EXPECT_EQ(session.FindWindow(c.box, Millis(2000)).id, 0u) << "told twice";
    }
    ASSERT_NE(WaitForEmbeddedVideoWindow(session, main).id, 0u);
    EXPECT_TRUE(WaitForTestPicture(session, WaitForEmbeddedVideoWindow(session, main), camera))
        << "no preview afterwards";
    std::vector<cv::Rect> focusMoved;
    if (c.ending == Ending::kRecordButton || c.ending == Ending::kDeviceChange) {
        focusMoved.push_back(kRecordButtonArea);
    }
    if (c.ending == Ending::kDeviceChange) {
        focusMoved.push_back(kVideoDeviceArea);
    }
    EXPECT_TRUE(WaitUntil(
        [&] { return LooksAsBefore(session.Screenshot(main), before, focusMoved); }, kWindowLimit))
        << "\"Record\" is not up, or the controls are not active";
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

// Writes to path until the disk is full.
void FillDisk(const std::string& path) {
    std::ofstream filler(path, std::ios::binary);
    const std::string block(1 << 16, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
}

std::string Devices(const std::string& trigger) {
    const std::string formats = "=YUY2:640x480,YUY2:320x240";
    return "camera(fail-when=" + trigger + "-camera):Orvanta Test Camera" + formats +
           ";camera:Orvanta Test Camera" + formats + ";microphone(fail-when=" + trigger +
           "-microphone):Orvanta Test Microphone";
}

// Every way a recording ends leaves one complete file holding what was recorded until then,
// its sound as long as its picture, and the program back in preview with the user told once.
TEST(RecordingEndingsTest, EveryEndingLeavesACompleteFileAndThePreviewBack) {
    for (const EndingCase& c : kEndings) {
        SCOPED_TRACE(c.name);
        GuiSession session;
        const std::string videos = session.Folder() + "/videos";
        const std::string trigger = session.Folder() + "/unplug";
        std::optional<SmallDisk> disk;
        const bool smallDisk = c.ending == Ending::kDiskFills || c.ending == Ending::kWriteFails;
        if (smallDisk) {
            disk.emplace(videos, c.ending == Ending::kDiskFills ? "6m" : "24m");
            ASSERT_TRUE(disk->Mounted()) << "no small disk";
        }
        LiveWindows live = StartWithLivePicture(session, Devices(trigger));
        ASSERT_NE(live.video.id, 0u) << "no live test picture";
        const cv::Mat before = session.Screenshot(live.main);

        const auto pressed = std::chrono::steady_clock::now();
        session.Click(live.main, kRecordButton.x, kRecordButton.y);
        fs::path file;
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<fs::path> files = Videos(videos);
                file = files.size() == 1 && SizeOf(files[0]) > 20000 ? files[0] : fs::path();
                return !file.empty();
            },
            kWindowLimit))
            << "no recording file";
        const auto begun = std::chrono::steady_clock::now();
        if (c.ending != Ending::kDiskFills) {
            std::this_thread::sleep_for(kRecordedTime);  // the length of the recording
        }
        switch (c.ending) {
            case Ending::kRecordButton:
                session.Click(live.main, kRecordButton.x, kRecordButton.y);
                break;
            case Ending::kCameraFails:
                std::ofstream(trigger + "-camera") << "";
                break;
            case Ending::kMicrophoneFails:
                std::ofstream(trigger + "-microphone") << "";
                break;
            case Ending::kDiskFills:
                break;
            case Ending::kWriteFails:
                FillDisk(videos + "/filler.bin");
                break;
            case Ending::kKill:
                ASSERT_TRUE(session.SendSignal(SIGKILL));
                ASSERT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(128 + SIGKILL));
                live.main = StartControlWindow(session, Devices(trigger));
                ASSERT_NE(live.main.id, 0u);
                break;
            case Ending::kSignal:
                ASSERT_TRUE(session.SendSignal(c.signalNumber));
                break;
            case Ending::kDeviceChange:
                ChangeDevice(session, live.main);
                break;
        }
        const auto ended = std::chrono::steady_clock::now();
        // The latest moment the take may have ended: a signal's close path puts the settings
        // file on the disk before it stops the recording, so the take runs on until the exit.
        auto stopped = ended;
        if (c.ending == Ending::kSignal) {
            EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
            stopped = std::chrono::steady_clock::now();
            EXPECT_EQ(SavedFolders(session).video, "videos\\") << "no settings file";
        } else {
            ExpectPreviewBack(session, live.main, before, c);
        }
        if (c.ending == Ending::kWriteFails) {
            // With room again, the next start finishes the file and says so.
            fs::remove(videos + "/filler.bin");
            live.main = StartControlWindow(session, Devices(trigger));
            ASSERT_NE(live.main.id, 0u);
            EXPECT_TRUE(DismissBox(session, "Message")) << "no repair at the next start";
            EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
        }
        ASSERT_EQ(Videos(videos).size(), 1u);
        const AviCheck check = CheckAvi(file.string());
        EXPECT_TRUE(check.decodedCleanly) << check.decodeErrors;
        EXPECT_EQ(check.videoStreams, 1);
        EXPECT_EQ(check.audioStreams, 1);
        EXPECT_EQ(check.width, 320);
        EXPECT_NEAR(check.videoFrames * kFrameSeconds, check.videoSeconds, kFrameSeconds);
        if (c.ending == Ending::kKill || c.ending == Ending::kWriteFails) {
            // The repair at the next start keeps all the sound an unfinished take holds and
            // holds its last picture to the sound's end.
            const Decoded decoded = DecodeAll(file.string());
            EXPECT_NEAR(decoded.SoundSeconds(), decoded.pictureSeconds, kFrameSeconds)
                << "sound vs picture";
        } else {
            EXPECT_NEAR(check.audioSeconds, check.videoSeconds, kFrameSeconds)
                << "sound vs picture";
        }
        const double shortest = std::chrono::duration<double>(ended - begun).count();
        const double longest = std::chrono::duration<double>(stopped - pressed).count();
        if (smallDisk) {
            EXPECT_GT(check.videoSeconds, 1.0);
        } else {
            // What was recorded until the ending: a killed file loses what waited behind the
            // sound's lead; every other keeps it all.
            EXPECT_GT(check.videoSeconds, shortest - (c.ending == Ending::kKill ? 1.0 : 0.5));
            EXPECT_LT(check.videoSeconds, longest + 0.5);
        }
    }
}

// A file of every second's name from a little before now to minutes ahead stands for a
// recording made earlier in that second: each new recording meets a name already taken.
TEST(RecordingEndingsTest, TwoRecordingsInOneSecondGiveTwoCompleteFilesAndReplaceNothing) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const std::string videos = session.Folder() + "/videos";
    fs::create_directory(videos);
    std::map<fs::path, std::string> earlier;
    const std::time_t now = std::time(nullptr);
    for (std::time_t when = now - 2; when < now + 300; ++when) {
        const fs::path taken = fs::path(videos) / (LocalTimeName(when) + ".avi");
        std::ofstream(taken) << "recorded at " << when;
        earlier[taken] = Contents(taken.string());
    }
    const cv::Mat before = session.Screenshot(live.main);

    std::vector<fs::path> made;
    for (int take = 0; take < 2; ++take) {
        session.Click(live.main, kRecordButton.x, kRecordButton.y);
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const fs::path& file : Videos(videos)) {
                    if (earlier.count(file) == 0 &&
                        std::find(made.begin(), made.end(), file) == made.end() &&
                        SizeOf(file) > 20000) {
                        made.push_back(file);
                        return true;
                    }
                }
                return false;
            },
            kWindowLimit))
            << "no file for take " << take;
        session.Click(live.main, kRecordButton.x, kRecordButton.y);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return LooksAsBefore(session.Screenshot(live.main), before, {kRecordButtonArea});
            },
            kWindowLimit));
    }
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));

    for (const fs::path& file : made) {
        std::string timeName;
        int number = 0;
        EXPECT_TRUE(SplitNumberedName(file.filename().string(), ".avi", &timeName, &number) &&
                    number >= 2 && number <= 3)
            << file;
        const AviCheck check = CheckAvi(file.string());
        EXPECT_TRUE(check.decodedCleanly) << file << check.decodeErrors;
        EXPECT_EQ(check.videoStreams, 1) << file;
        EXPECT_EQ(check.audioStreams, 1) << file;
    }
    EXPECT_EQ(Videos(videos).size(), earlier.size() + 2);
    for (const auto& [file, contents] : earlier) {
        EXPECT_EQ(Contents(file.string()), contents) << file << " was replaced";
    }
}

// A video folder so long that the recording's path would pass the 259 characters of its buffer
// is refused with a message before anything is made; the button is up again.
TEST(RecordingEndingsTest, AVideoFolderTooLongForThePathIsRefusedAndNothingIsWritten) {
    GuiSession session;
    const std::string folder =
        session.Folder() + "/" + std::string(245 - session.Folder().size(), 'v') + "/";
    ASSERT_LT(folder.size(), 259u);
    ASSERT_TRUE(SaveSettingsFile(session.Folder() + "/" + kSettingsFileName,
                                 FoldersTree({"images\\", folder}), true));
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    for (int press = 0; press < 2; ++press) {  // the second press meets the same refusal
        session.Click(live.main, kRecordButton.x, kRecordButton.y);
        EXPECT_TRUE(DismissBox(session, "Path Error!")) << press;
    }
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "the preview does not go on";
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(folder));
    for (const auto& entry : fs::recursive_directory_iterator(session.Folder())) {
        EXPECT_NE(entry.path().extension(), ".avi") << entry.path();
    }
}

struct SignalCase {
    const char* name;
    int signalNumber;
};

constexpr SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

// A signal that asks the program to end takes the close box's way, also while a message box
// is open: the settings file is written and the exit code is 0.
TEST(RecordingEndingsTest, TerminationSignalsEndThroughTheClosePath) {
    for (const SignalCase& c : kSignals) {
        for (bool boxOpen : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (boxOpen ? " with a box open" : ""));
            GuiSession session;
            LiveWindows live = StartWithLivePicture(session, "webcam");
            ASSERT_NE(live.video.id, 0u) << "no live test picture";
            if (boxOpen) {
                session.Click(live.main, kSnapShotButton.x, kSnapShotButton.y);
                ASSERT_NE(session.FindWindow("Message", kWindowLimit).id, 0u);
            }
            ASSERT_FALSE(fs::exists(session.Folder() + "/" + kSettingsFileName));
            ASSERT_TRUE(session.SendSignal(c.signalNumber));
            EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0));
            Folders saved = SavedFolders(session);
            EXPECT_EQ(saved.photo, "images\\");
            EXPECT_EQ(saved.video, "videos\\");
        }
    }
}

// A start whose compressor refuses the camera's frames (H.263+ takes no 175 x 143 picture)
// fails with the graph's message. However long the box stays open, pressing OK gives the
// preview back at once, a signal then ends the program with exit code 0, and the start leaves
// no file behind: nothing was recorded.
TEST(RecordingEndingsTest, AFailedStartLeavesNoFileAndTheProgramStillAnswers) {
    const int h263p = CompressorIndex("libav H.263+ / H.263-1998 / H.263 version 2 encoder");
    ASSERT_GE(h263p, 0) << "no H.263+ compressor";
    GuiSession session;
    LiveWindows live = StartWithLivePicture(
        session, "camera:Orvanta Test Camera=BGR:175x143;microphone:Orvanta Test Microphone");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    SelectCompressor(session, live.main, h263p);
    session.Click(live.main, kRecordButton.x, kRecordButton.y);
    const WindowRect box = session.FindWindow("Error", kWindowLimit);
    ASSERT_NE(box.id, 0u) << "the failed start says nothing";
    std::this_thread::sleep_for(10s);  // the user reads the box for a while

    session.PressKey(box, "Return");
    EXPECT_TRUE(WaitUntil([&] { return session.Refresh(box).id == 0; }, kWindowLimit));
    EXPECT_TRUE(WaitForTestPicture(session, live.video, 0)) << "no preview after OK";
    ASSERT_TRUE(session.SendSignal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(kExitLimit), std::optional<int>(0)) << "SIGTERM unanswered";
    EXPECT_EQ(SavedFolders(session).video, "videos\\") << "no settings file";
    for (const fs::path& file : Videos(session.Folder() + "/videos")) {
        ADD_FAILURE() << file << " left behind, " << SizeOf(file) << " bytes";
    }
}

// The lines of text a message box shows above its button: bands of dark rows.
int TextLines(const cv::Mat& box) {
    if (box.rows <= 40) {
        return 0;
    }
    cv::Mat grey;
    cv::cvtColor(box(cv::Rect(0, 0, box.cols, box.rows - 40)), grey, cv::COLOR_BGR2GRAY);
    const cv::Mat dark = grey < 100;
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < dark.rows; ++y) {
        const bool ink = cv::countNonZero(dark.row(y)) > 0;
        lines += ink && !inLine ? 1 : 0;
        inLine = ink;
    }
    return lines;
}

// Whether a message box shows its own drawing: the left margin beside the text and the band
// between the text and the button are bare, and the button's label is there at the bottom right.
bool LooksLikeADrawnBox(const cv::Mat& box) {
    constexpr int kMargin = 16;      // the text starts 20 pixels in
    constexpr int kBareBand = 12;    // of the 20 pixels between the text and the button
    constexpr int kButtonBand = 40;  // the button's rows at the bottom
    if (box.rows <= kButtonBand + kBareBand || box.cols <= 2 * kMargin) {
        return false;
    }
    cv::Mat grey;
    cv::cvtColor(box, grey, cv::COLOR_BGR2GRAY);
    const cv::Mat dark = grey < 100;
    const int textRows = box.rows - kButtonBand;
    const bool marginBare = cv::countNonZero(dark(cv::Rect(0, 0, kMargin, textRows))) == 0;
    const bool bandBare =
        cv::countNonZero(dark(cv::Rect(0, textRows - kBareBand, box.cols, kBareBand))) == 0;
    const bool buttonLabel =
        cv::countNonZero(dark(cv::Rect(box.cols / 2, textRows, box.cols / 2, kButtonBand))) > 0;
    return marginBare && bandBare && buttonLabel;
}

// A microphone that fails after its fourth buffer ends each press soon: the start fails with
// the graph's message, or the recording starts and its watch ends it at once. Whichever it is,
// a file is kept only when something reached it, and then the box names it in a line of its
// own (the graph's message alone is one line); a start that kept nothing names no file. Which
// way a press goes depends on when the camera's first frames reach the file against the
// microphone's failure (a file is kept more often under load); the presses go on until one
// keeps a file.
TEST(RecordingEndingsTest, AStartThatFailsNamesTheFileItKeeps) {
    GuiSession session;
    LiveWindows live = StartWithLivePicture(
        session,
        "camera:Orvanta Test Camera=YUY2:320x240;microphone(fail-after=4):Orvanta Test Microphone");
    ASSERT_NE(live.video.id, 0u) << "no live test picture";
    const std::string videos = session.Folder() + "/videos";
    int kept = 0;
    int press = 0;
    for (; press < 10 && kept == 0; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        const std::vector<fs::path> before = Videos(videos);
        session.Click(live.main, kRecordButton.x, kRecordButton.y);
        const WindowRect box = session.FindWindow("Error", kWindowLimit);
        ASSERT_NE(box.id, 0u) << "the failed start says nothing";
        // Read once the box is drawn (a box just mapped may show what lay beneath it), and two
        // readings a moment apart agree.
        int lines = 0;
        WaitUntil(
            [&] {
                const cv::Mat first = session.Screenshot(box);
                std::this_thread::sleep_for(Millis(200));
                const cv::Mat second = session.Screenshot(box);
                lines = TextLines(second);
                return LooksLikeADrawnBox(first) && LooksLikeADrawnBox(second) && lines > 0 &&
                       lines == TextLines(first);
            },
            kWindowLimit);
        const std::vector<fs::path> after = Videos(videos);
        kept = static_cast<int>(after.size() - before.size());
        ASSERT_LE(kept, 1);
        // The graph's message is one line; the file's paragraph (which may wrap) comes after it.
        if (kept == 1) {
            EXPECT_GE(lines, 2) << "the kept file is not named";
        } else {
            EXPECT_EQ(lines, 1) << "a file is named, none is kept";
        }
        session.PressKey(box, "Return");
        ASSERT_TRUE(WaitUntil([&] { return session.Refresh(box).id == 0; }, kWindowLimit));
        ASSERT_TRUE(WaitForTestPicture(session, live.video, 0)) << "no preview after OK";
        if (kept == 1) {
            const AviCheck check = CheckAvi(after.back().string());
            EXPECT_TRUE(check.decodedCleanly) << check.decodeErrors;
            EXPECT_GT(check.videoFrames, 0);
        }
    }
    std::printf("%d presses, the last %s a file\n", press, kept == 1 ? "kept" : "did not keep");
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

// Recordings left unfinished by a killed writer are repaired when the program starts, and it
// says so; finished ones are not touched.
TEST(RecordingEndingsTest, UnfinishedRecordingsAreRepairedAtStartAndTheUserIsTold) {
    GuiSession session;
    const std::string videos = session.Folder() + "/videos";
    fs::create_directory(videos);
    const std::string killed = videos + "/2026-1-2-3-4-5.avi";
    const std::string finished = videos + "/2026-1-2-3-4-6.avi";
    ASSERT_TRUE(MakeKilledRecording(killed, 1000000));
    ASSERT_TRUE(MakeFinishedRecording(finished));
    const AviCheck before = CheckAvi(killed);
    const std::string finishedBytes = Contents(finished);

    WindowRect main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    EXPECT_TRUE(DismissBox(session, "Message")) << "the repair is not told";
    const AviCheck after = CheckAvi(killed);
    EXPECT_TRUE(after.decodedCleanly) << after.decodeErrors;
    EXPECT_GE(after.videoFrames, before.videoFrames);
    const Decoded decoded = DecodeAll(killed);
    EXPECT_NEAR(decoded.SoundSeconds(), decoded.pictureSeconds, 1.0 / 30);
    EXPECT_EQ(Contents(finished), finishedBytes);
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));

    // Nothing is left to repair, and nothing is said at the next start.
    main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    ASSERT_NE(WaitForEmbeddedVideoWindow(session, main).id, 0u);
    EXPECT_EQ(session.FindWindow("Message", Millis(3000)).id, 0u);
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
