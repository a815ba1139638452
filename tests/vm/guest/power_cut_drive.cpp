// Drives the program in the guest through one boot of the power-cut chain
// (scenarios/power_cut.sh says what each step does). The program runs in ORV_VM_DISK_WORK with
// HOME at ORV_VM_DISK_HOME, both on the disk whose power is cut; what the host judges goes to
// ORV_VM_RESULTS: the take's and the still's names, and the takes as the repair left them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

#include "tests/support/control_window.h"
#include "tests/support/folder_browser.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Point kSettingButton{399, 19};
constexpr Point kPhotoFolderButton{557, 80};
constexpr Point kVideoFolderButton{557, 199};
constexpr Point kPanelOkButton{572, 280};
const cv::Rect kSnapShotLabel{138, 8, 80, 22};
// Under emulation the program, the repair and the drain take many times longer than on the host.
constexpr Millis kSlowLimit{180000};
// More than the header and index room an AVI file starts with: frames are being written.
constexpr uintmax_t kRecordingBytes = 20000;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Results() {
    return Env("ORV_VM_RESULTS");
}
std::string Home() {
    return Env("ORV_VM_DISK_HOME");
}
std::string VideoFolder() {
    return Home() + "/Desktop/videos";
}
std::string PhotoFolder() {
    return Home() + "/Desktop/photos";
}

std::set<std::string> FilesIn(const std::string& folder, const std::string& extension) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == extension) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

void Note(const std::string& file, const std::string& text) {
    std::ofstream(Results() + "/" + file) << text << "\n";
}

// The power goes at once, as in a power loss: nothing of the page cache is written back.
[[noreturn]] void CutThePower() {
    std::ofstream(Results() + "/power-cut").flush();
    std::ofstream("/proc/sysrq-trigger") << 'o' << std::flush;
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::abort();
}

// The program on the disk: started through a script that enters the working folder.
class Program {
  public:
    Program() {
        UseFolderBrowser(Home(), FolderBrowserKind::kToolkit);
        const std::string script = session_.Folder() + "/in-work-folder";
        std::ofstream(script) << "#!/bin/sh\ncd '" << Env("ORV_VM_DISK_WORK") << "' && exec '"
                              << ORV_EXECUTABLE << "'\n";
        chmod(script.c_str(), 0755);
        session_.UseProgram(script, {"HOME=" + Home(), "XDG_CONFIG_HOME=" + Home() + "/.config"});
    }

    GuiSession& Session() { return session_; }

    // Starts it and waits for its live picture; false when it did not come.
    bool Start() {
        main_ = StartControlWindow(session_, "");
        if (main_.id == 0 || WaitForEmbeddedVideoWindow(session_, main_, kSlowLimit).id == 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the camera's first frames
        return true;
    }

    const WindowRect& Main() const { return main_; }
    void Click(Point point) { session_.Click(main_, point.x, point.y); }

    int SnapShotDark() { return DarkPixels(session_.Screenshot(main_), kSnapShotLabel); }

    // Waits until "Snap shot" is active again, as it is once a take has been finished.
    bool WaitUntilSnapShotActive(int activeDark) {
        const bool active =
            WaitUntil([&] { return SnapShotDark() * 4 >= activeDark * 3; }, kSlowLimit);
        if (!active) {
            Shoot("snap-shot-inactive");
            Note("snap-shot-dark.txt",
                 std::to_string(SnapShotDark()) + " of " + std::to_string(activeDark));
        }
        return active;
    }

    // The control window as it looks now, for the host to see why a step failed.
    void Shoot(const std::string& name) {
        cv::imwrite(Results() + "/" + name + ".png", session_.Screenshot(main_));
    }

    // Presses Record and waits for the take's new file; its name, "" when none came.
    std::string StartTake() {
        const std::set<std::string> before = FilesIn(VideoFolder(), ".avi");
        Click(kRecordButton);
        std::string take;
        WaitUntil(
            [&] {
                for (const std::string& name : FilesIn(VideoFolder(), ".avi")) {
                    if (before.count(name) == 0) {
                        take = name;
                    }
                }
                return !take.empty();
            },
            kSlowLimit);
        return take;
    }

    // Waits until the take's first frames are in its file (under emulation the recording graph
    // takes seconds to start after Record) and notes how long that took.
    bool WaitUntilRecording(const std::string& take, const std::string& which) {
        const auto record = Clock::now();
        std::error_code error;
        const bool recording = WaitUntil(
            [&] { return fs::file_size(VideoFolder() + "/" + take, error) > kRecordingBytes; },
            kSlowLimit);
        Note(which + "-take-start.txt",
             std::to_string(std::chrono::duration<double>(Clock::now() - record).count()) +
                 " s from the new file to its first frames");
        return recording;
    }

    // Waits for the box that tells what the repair of the last cut's take did, and closes it;
    // then hands the takes back as they are now.
    bool AwaitRepair() {
        const bool told = DismissBox(session_, "Message", kSlowLimit);
        fs::create_directories(Results() + "/repaired");
        for (const std::string& name : FilesIn(VideoFolder(), ".avi")) {
            fs::copy_file(VideoFolder() + "/" + name, Results() + "/repaired/" + name,
                          fs::copy_options::overwrite_existing);
        }
        return told;
    }

  private:
    GuiSession session_;
    WindowRect main_;
};

[[noreturn]] void RecordAndCut(Program& program, int seconds);

// Setting, a folder for photos and one for videos in the browser, OK, and a clean exit.
void SaveFolders() {
    Program program;
    GuiSession& session = program.Session();
    const WindowRect main = StartControlWindow(session, "");
    ASSERT_NE(main.id, 0u);
    session.Click(main, kSettingButton.x, kSettingButton.y);
    const WindowRect panel = session.FindWindowOfSize(653, 315, kSlowLimit);
    ASSERT_NE(panel.id, 0u);
    for (const auto& [button, name] :
         {std::pair{kPhotoFolderButton, "photos"}, std::pair{kVideoFolderButton, "videos"}}) {
        session.Click(panel, button.x, button.y);
        const WindowRect browser = WaitForFolderBrowser(session, kSlowLimit);
        ASSERT_NE(browser.id, 0u);
        ASSERT_TRUE(PickInFolderBrowser(session, browser, FolderBrowserKind::kToolkit, name));
    }
    session.Click(panel, kPanelOkButton.x, kPanelOkButton.y);
    ASSERT_TRUE(WaitUntil([&] { return session.FindWindowOfSize(653, 315, Millis(0)).id == 0; },
                          kSlowLimit));
    session.PressKey(main, "Escape");
    ASSERT_EQ(session.WaitForExit(kSlowLimit), std::optional<int>(0));
}

// A take of a few seconds stopped with Record, a still, and a take cut T s after its first
// frames (under emulation the stopped take and the still are then 6 to 15 s old at the cut, far
// less than the 30 s after which the kernel writes back by itself).
void StopATakeSnapAndCut() {
    Program program;
    ASSERT_TRUE(program.Start());
    int activeDark = 0;
    // Some dark text, not a window still black.
    ASSERT_TRUE(WaitUntil(
        [&] {
            activeDark = program.SnapShotDark();
            return activeDark > 10 && activeDark < kSnapShotLabel.area() / 2;
        },
        kSlowLimit));
    const std::string take = program.StartTake();
    ASSERT_FALSE(take.empty());
    Note("stopped-take.txt", take);
    ASSERT_TRUE(program.WaitUntilRecording(take, "stopped"));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    program.Click(kRecordButton);
    ASSERT_TRUE(program.WaitUntilSnapShotActive(activeDark));
    const std::set<std::string> before = FilesIn(PhotoFolder(), ".jpg");
    program.Click(kSnapShotButton);
    ASSERT_NE(program.Session().FindWindow("Message", kSlowLimit).id, 0u);
    for (const std::string& name : FilesIn(PhotoFolder(), ".jpg")) {
        if (before.count(name) == 0) {
            Note("still.txt", name);
        }
    }
    ASSERT_TRUE(DismissBox(program.Session(), "Message", kSlowLimit));
    RecordAndCut(program, std::atoi(Env("ORV_VM_TAKE_SECONDS").c_str()));
}

// Records a take and cuts the power T s after its first frames reached the file, noting how
// much of it the file held 1 s before the cut.
[[noreturn]] void RecordAndCut(Program& program, int seconds) {
    const std::string take = program.StartTake();
    if (take.empty() || !program.WaitUntilRecording(take, "cut")) {
        ADD_FAILURE() << "the take did not start";
        std::exit(1);
    }
    Note("cut-take.txt", take);
    std::this_thread::sleep_for(std::chrono::seconds(seconds - 1));
    std::error_code error;
    Note("cut-take-bytes-a-second-before.txt",
         std::to_string(fs::file_size(VideoFolder() + "/" + take, error)));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    CutThePower();
}

// Repairs what the last cut left, records a take and cuts the power T s after its first frames.
void RepairTakeAndCut(int seconds) {
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.AwaitRepair()) << "no repair was reported";
    RecordAndCut(program, seconds);
}

void RepairAndEnd() {
    Program program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.AwaitRepair()) << "no repair was reported";
    program.Session().PressKey(program.Main(), "Escape");
    ASSERT_EQ(program.Session().WaitForExit(kSlowLimit), std::optional<int>(0));
}

TEST(PowerCutDrive, Step) {
    const std::string step = Env("ORV_VM_STEP");
    if (step == "first") {
        SaveFolders();
        if (!HasFatalFailure()) {
            StopATakeSnapAndCut();
        }
    } else if (step == "take") {
        RepairTakeAndCut(std::atoi(Env("ORV_VM_TAKE_SECONDS").c_str()));
    } else if (step == "last") {
        RepairAndEnd();
    } else {
        FAIL() << "no such step: " << step;
    }
}

}  // namespace
}  // namespace orv::test
