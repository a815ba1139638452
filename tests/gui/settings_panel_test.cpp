// The settings panel of the real program and its folder browser, answered through the real
// dialog. Each session has a home folder of its own, with the desktop folder the browser opens in.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/panel/saved_folders.h"
#include "settings/settings_file.h"
#include "tests/support/control_window.h"
#include "tests/support/folder_browser.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr Point kSettingButton{399, 19};
constexpr Point kAboutButton{731, 19};
constexpr Point kPhotoFolderButton{557, 80};
constexpr Point kVideoFolderButton{557, 199};
constexpr Point kPanelOkButton{572, 280};

// Presses "Setting" and waits for the 653 x 315 panel.
WindowRect OpenPanel(GuiSession& session, const WindowRect& main) {
    session.Click(main, kSettingButton.x, kSettingButton.y);
    return session.FindWindowOfSize(653, 315, kWindowLimit);
}

// A session whose program runs with HOME (and the XDG configuration) in its own folder.
class PanelSession {
  public:
    explicit PanelSession(FolderBrowserKind kind = FolderBrowserKind::kToolkit)
        : home_(session_.Folder() + "/home"), kind_(kind) {
        fs::create_directories(home_ + "/.local/share");  // where GTK keeps recent files
        UseFolderBrowser(home_, kind_);
    }

    GuiSession& Gui() { return session_; }
    const std::string& Home() const { return home_; }
    FolderBrowserKind BrowserKind() const { return kind_; }

    // Makes folder (absolute) and names it the XDG desktop folder of the session.
    void UseXdgDesktop(const std::string& folder) {
        fs::create_directories(folder);
        fs::create_directories(home_ + "/.config");
        std::ofstream(home_ + "/.config/user-dirs.dirs")
            << "# written by the test\nXDG_DESKTOP_DIR=\"" << folder << "\"\n";
    }

    // Runs jwm on the display, drawing titles black on white in "Sans" through fontconfig;
    // fontconfigFile, when given, replaces the machine's font configuration for it.
    bool StartWindowManager(const std::string& fontconfigFile = "") {
        const std::string config = session_.Folder() + "/jwmrc";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<JWM><WindowStyle><Font>Sans-14</Font>"
                                 "<Height>28</Height><Foreground>#000000</Foreground>"
                                 "<Background>#ffffff</Background><Active>"
                                 "<Foreground>#000000</Foreground><Background>#ffffff</Background>"
                                 "</Active></WindowStyle></JWM>\n";
        std::vector<std::string> environment;
        if (!fontconfigFile.empty()) {
            environment.push_back("FONTCONFIG_FILE=" + fontconfigFile);
        }
        return session_.StartWindowManager({"/usr/bin/jwm", "-f", config}, environment);
    }

    WindowRect Start() {
        session_.UseProgram(ORV_EXECUTABLE,
                            {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config"});
        if (!session_.StartProgram("webcam")) {
            return {};
        }
        return session_.FindWindow("Orvanta", kWindowLimit);
    }

    // Starts the program and opens its settings panel; an id is 0 when that window did not
    // come.
    struct Windows {
        WindowRect main;
        WindowRect panel;
    };
    Windows StartWithPanel() {
        Windows windows;
        windows.main = Start();
        if (windows.main.id != 0) {
            windows.panel = OpenPanel(session_, windows.main);
        }
        return windows;
    }

    Folders Saved() const {
        Folders folders{"<none>", "<none>"};
        RestoreFolders(LoadSettingsFile(session_.Folder() + "/" + kSettingsFileName), &folders);
        return folders;
    }

  private:
    GuiSession session_;
    std::string home_;
    FolderBrowserKind kind_;
};

bool PanelHidden(GuiSession& session) {
    return WaitUntil([&] { return session.FindWindowOfSize(653, 315, Millis(0)).id == 0; },
                     kWindowLimit);
}

// Presses one of the panel's "..." and picks name in the browser; false when that failed.
bool PickFolder(PanelSession& panelSession, const WindowRect& panel, Point button,
                const std::string& name) {
    GuiSession& session = panelSession.Gui();
    session.Click(panel, button.x, button.y);
    WindowRect browser = WaitForFolderBrowser(session);
    return browser.id != 0 &&
           PickInFolderBrowser(session, browser, panelSession.BrowserKind(), name);
}

std::vector<fs::path> Pictures(const std::string& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".jpg") {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(SettingsPanelTest, SettingShowsTheModalPanelWhichOkAndTheCloseBoxHide) {
    PanelSession panelSession;
    GuiSession& session = panelSession.Gui();
    ASSERT_TRUE(session.DisplayReady());
    auto [main, panel] = panelSession.StartWithPanel();
    ASSERT_NE(panel.id, 0u) << "no 653 x 315 panel";
    EXPECT_EQ(panel.width, 653);
    EXPECT_EQ(panel.height, 315);

    // While the panel is shown the control window takes no input: "About" and "outside" do
    // nothing. Events are handled in order, so once "OK" has hidden the panel the two clicks
    // before it have been handled too.
    session.Click(main, kAboutButton.x, kAboutButton.y);
    session.Click(main, kOutsideButton.x, kOutsideButton.y);
    session.Click(panel, kPanelOkButton.x, kPanelOkButton.y);
    ASSERT_TRUE(PanelHidden(session)) << "\"OK\" did not hide the panel";
    EXPECT_EQ(session.FindWindow("About", Millis(0)).id, 0u);
    EXPECT_EQ(session.FindWindow("Video Window", Millis(0)).id, 0u);
    EXPECT_NE(EmbeddedVideoWindow(session, main).id, 0u);

    // Without the panel the same click reaches the control window.
    session.Click(main, kAboutButton.x, kAboutButton.y);
    WindowRect about = session.FindWindow("About", kWindowLimit);
    ASSERT_NE(about.id, 0u);
    session.CloseWindow(about);
    ASSERT_TRUE(
        WaitUntil([&] { return session.FindWindow("About", Millis(0)).id == 0; }, kWindowLimit));

    panel = OpenPanel(session, main);
    ASSERT_NE(panel.id, 0u) << "the panel did not show a second time";
    session.CloseWindow(panel);
    EXPECT_TRUE(PanelHidden(session)) << "the close box did not hide the panel";
    EXPECT_TRUE(session.ProgramRunning());

    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

TEST(SettingsPanelTest, FoldersPickedInTheBrowserGetASlashAndAreKeptForTheNextRun) {
    PanelSession panelSession;
    GuiSession& session = panelSession.Gui();
    ASSERT_TRUE(session.DisplayReady());
    // No XDG configuration: the browser opens in ~/Desktop.
    const std::string desktop = panelSession.Home() + "/Desktop";
    fs::create_directories(desktop + "/photos here");
    fs::create_directories(desktop + "/videos");
    auto [main, panel] = panelSession.StartWithPanel();
    ASSERT_NE(panel.id, 0u);
    ASSERT_TRUE(PickFolder(panelSession, panel, kPhotoFolderButton, "photos here"));
    ASSERT_TRUE(PickFolder(panelSession, panel, kVideoFolderButton, "videos"));
    session.Click(panel, kPanelOkButton.x, kPanelOkButton.y);
    ASSERT_TRUE(PanelHidden(session));
    ASSERT_EQ(CloseWithEscape(session, main), std::optional<int>(0));

    EXPECT_EQ(panelSession.Saved().photo, desktop + "/photos here/");
    EXPECT_EQ(panelSession.Saved().video, desktop + "/videos/");

    // The next run takes its snapshot into the folder picked, not beside it.
    main = panelSession.Start();
    ASSERT_NE(main.id, 0u);
    const WindowRect video = WaitForEmbeddedVideoWindow(session, main);
    ASSERT_NE(video.id, 0u);
    ASSERT_TRUE(WaitForTestPicture(session, video, 0)) << "no camera frame to snap";
    session.Click(main, kSnapShotButton.x, kSnapShotButton.y);
    ASSERT_TRUE(DismissBox(session, "Message"));
    EXPECT_EQ(Pictures(desktop + "/photos here").size(), 1u);
    EXPECT_TRUE(Pictures(desktop).empty());
    EXPECT_EQ(CloseWithEscape(session, main), std::optional<int>(0));
}

TEST(SettingsPanelTest, ACancelledBrowserKeepsTheFolder) {
    PanelSession panelSession;
    GuiSession& session = panelSession.Gui();
    ASSERT_TRUE(session.DisplayReady());
    auto [main, panel] = panelSession.StartWithPanel();
    ASSERT_NE(panel.id, 0u);
    session.Click(panel, kPhotoFolderButton.x, kPhotoFolderButton.y);
    WindowRect browser = WaitForFolderBrowser(session);
    ASSERT_NE(browser.id, 0u) << "no folder browser titled " << kFolderBrowserTitle;
    ASSERT_TRUE(CancelFolderBrowser(session, browser));
    EXPECT_NE(session.FindWindowOfSize(653, 315, Millis(0)).id, 0u) << "the panel went too";
    session.Click(panel, kPanelOkButton.x, kPanelOkButton.y);
    ASSERT_TRUE(PanelHidden(session));
    ASSERT_EQ(CloseWithEscape(session, main), std::optional<int>(0));

    EXPECT_EQ(panelSession.Saved().photo, "images\\");
    EXPECT_EQ(panelSession.Saved().video, "videos\\");
}

TEST(SettingsPanelTest, TheDesktopsOwnDialogPicksAndCancelsAsWell) {
    if (!DesktopFolderBrowserAvailable()) {
        GTEST_SKIP() << "the desktop has no dialog of its own here (no GTK library)";
    }
    PanelSession panelSession(FolderBrowserKind::kDesktop);
    GuiSession& session = panelSession.Gui();
    ASSERT_TRUE(session.DisplayReady());
    const std::string desktop = panelSession.Home() + "/Desktop";
    fs::create_directories(desktop + "/photos");
    auto [main, panel] = panelSession.StartWithPanel();
    ASSERT_NE(panel.id, 0u);
    // The whole path: the dialog may have gone into the folder of the name typed so far (under
    // load it was seen choosing ".../photos/photos" for "photos").
    ASSERT_TRUE(PickFolder(panelSession, panel, kPhotoFolderButton, desktop + "/photos"));
    session.Click(panel, kVideoFolderButton.x, kVideoFolderButton.y);
    WindowRect browser = WaitForFolderBrowser(session);
    ASSERT_NE(browser.id, 0u);
    ASSERT_TRUE(CancelFolderBrowser(session, browser));
    session.Click(panel, kPanelOkButton.x, kPanelOkButton.y);
    ASSERT_TRUE(PanelHidden(session));
    ASSERT_EQ(CloseWithEscape(session, main), std::optional<int>(0));

    EXPECT_EQ(panelSession.Saved().photo, desktop + "/photos/");
    EXPECT_EQ(panelSession.Saved().video, "videos\\");
}

// The settings file keeps at most 511 bytes of a folder and ends a folder at a "]".
TEST(SettingsPanelTest, AFolderTheSettingsFileCannotHoldIsRefusedAndTheFolderStays) {
    PanelSession panelSession;
    GuiSession& session = panelSession.Gui();
    ASSERT_TRUE(session.DisplayReady());
    // An XDG desktop folder so deep that a short name inside reaches the limit.
    std::string desktop = panelSession.Home();
    for (char level = 'd'; desktop.size() < 500; ++level) {
        desktop += "/" + std::string(std::min<std::size_t>(200, 499 - desktop.size()), level);
    }
    panelSession.UseXdgDesktop(desktop);
    const std::string longest(kSettingsTokenLimit - desktop.size() - 2, 'a');  // 511 with "/"
    const std::string tooLong = longest + "a";
    for (const std::string& name : {longest, tooLong, std::string("a]b")}) {
        fs::create_directories(desktop + "/" + name);
    }
    auto [main, panel] = panelSession.StartWithPanel();
    ASSERT_NE(panel.id, 0u);

    ASSERT_TRUE(PickFolder(panelSession, panel, kPhotoFolderButton, longest));
    EXPECT_EQ(session.FindWindow("Message", Millis(0)).id, 0u) << "511 bytes were refused";
    for (const std::string& name : {tooLong, std::string("a]b")}) {
        ASSERT_TRUE(PickFolder(panelSession, panel, kVideoFolderButton, name));
        EXPECT_TRUE(DismissBox(session, "Message")) << "no message refused " << name;
    }
    session.Click(panel, kPanelOkButton.x, kPanelOkButton.y);
    ASSERT_TRUE(PanelHidden(session));
    ASSERT_EQ(CloseWithEscape(session, main), std::optional<int>(0));

    EXPECT_EQ(panelSession.Saved().photo, desktop + "/" + longest + "/");
    EXPECT_EQ(panelSession.Saved().photo.size(), kSettingsTokenLimit);
    EXPECT_EQ(panelSession.Saved().video, "videos\\");
}

bool IsInk(const cv::Vec3b& pixel) {
    return pixel[0] < 128 && pixel[1] < 128 && pixel[2] < 128;
}

// Where a title bar of jwm shows the text: after the window icon, before the three buttons.
cv::Rect TitleText(const cv::Mat& title) {
    return cv::Rect(30, 0, title.cols - 130, title.rows);
}

// The browser's title bar, drawn by a window manager on a display of its own; empty when the
// browser did not come. fontconfigFile as for StartWindowManager.
cv::Mat BrowserTitleBar(const std::string& picture, const std::string& fontconfigFile = "") {
    PanelSession panelSession;
    GuiSession& session = panelSession.Gui();
    if (!session.DisplayReady() || !panelSession.StartWindowManager(fontconfigFile)) {
        return {};
    }
    const WindowRect panel = panelSession.StartWithPanel().panel;
    if (panel.id == 0) {
        return {};
    }
    session.Click(panel, kPhotoFolderButton.x, kPhotoFolderButton.y);
    WindowRect browser = WaitForFolderBrowser(session);
    if (browser.id == 0) {
        return {};
    }
    // The window manager frames the browser and draws the title bar in its own time.
    cv::Mat shot;
    cv::Mat title;
    WaitUntil(
        [&] {
            const WindowRect frame = session.TopLevelOf(browser);
            const int titleHeight = session.Refresh(browser).rootY - frame.rootY;
            if (frame.id == 0 || frame.id == browser.id || titleHeight <= 0) {
                return false;
            }
            shot = session.Screenshot(frame);
            if (shot.rows < titleHeight) {
                return false;
            }
            title = shot(cv::Rect(0, 0, shot.cols, titleHeight)).clone();
            return CountPixels(title, TitleText(title), IsInk) > 0;
        },
        kWindowLimit);
    cv::imwrite(RunFolder() + "/" + picture, shot);
    CancelFolderBrowser(session, browser);
    return title;
}

// A font configuration with only the DejaVu fonts, which have no Chinese glyphs.
std::string FontsWithoutChinese() {
    const std::string folder = MakeSubfolder("fonts-without-chinese");
    const std::string file = folder + "/fonts.conf";
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>"
                        << folder << "/cache</cachedir></fontconfig>\n";
    return file;
}

// The title "请选择路径: " is drawn with the machine's fonts: its glyphs differ from the boxes
// drawn where the fonts have none. Pictures of both frames are written to the run's folder.
TEST(SettingsPanelTest, TheBrowserTitleIsDrawnInChineseGlyphsNotMissingGlyphBoxes) {
    const cv::Mat title = BrowserTitleBar("browser-title.png");
    const cv::Mat missing =
        BrowserTitleBar("browser-title-no-chinese-font.png", FontsWithoutChinese());
    ASSERT_FALSE(title.empty()) << "no title bar around the browser";
    ASSERT_FALSE(missing.empty()) << "no title bar around the browser";
    ASSERT_EQ(title.size(), missing.size());

    const cv::Rect text = TitleText(title);
    const int ink = CountPixels(title, text, IsInk);
    EXPECT_GT(ink, 100) << "the title is empty";
    EXPECT_GT(CountPixels(missing, text, IsInk), 20) << "no boxes where glyphs are missing";
    cv::Mat difference;
    cv::absdiff(title(text), missing(text), difference);
    const int differing = CountPixels(difference, cv::Rect(0, 0, text.width, text.height),
                                      [](const cv::Vec3b& d) { return d[0] + d[1] + d[2] > 96; });
    EXPECT_GT(differing, ink / 4) << "the title looks like boxes for missing glyphs";
}

}  // namespace
}  // namespace orv::test
