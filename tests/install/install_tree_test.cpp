// `cmake --install` into a temporary DESTDIR: every file in its place, the menu entry, the
// metainfo, the icons and the man page accepted by the desktop's own tools, and the installed
// program, started as the menu starts it, running in the home folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/install/command.h"
#include "tests/support/avi_fixtures.h"
#include "tests/support/control_window.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "/usr";
constexpr const char* kLauncher = "/usr/libexec/orvanta/orvanta-launcher";
constexpr const char* kRepairProgram = "/usr/libexec/orvanta/orvanta-repair";
const std::string kMenuEntry = std::string("/usr/share/applications/") + ORV_APP_ID + ".desktop";
const std::string kMetainfo = std::string("/usr/share/metainfo/") + ORV_APP_ID + ".metainfo.xml";

// text with every run of blanks and line ends made one space.
std::string SingleSpaced(const std::string& text) {
    std::string result;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank) {
            result += c;
        } else if (!result.empty() && result.back() != ' ') {
            result += ' ';
        }
    }
    return result;
}

std::vector<int> IconSizes() {
    std::vector<int> sizes;
    std::istringstream text(ORV_ICON_SIZES);
    for (int size = 0; text >> size;) {
        sizes.push_back(size);
    }
    return sizes;
}

std::string IconPath(int size) {
    std::string side = std::to_string(size);
    return std::string(kPrefix) + "/share/icons/hicolor/" + side + "x" + side + "/apps/" +
           ORV_APP_ID + ".png";
}

// One installation for all tests of this file, made when the first one needs it.
class InstallTreeTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        destDir_ = new std::string(MakeSubfolder("destdir"));
        installResult_ = new CommandResult(
            RunCommand({ORV_CMAKE_COMMAND, "--install", ORV_BUILD_DIR, "--prefix", kPrefix},
                       {"DESTDIR=" + *destDir_}));
    }
    static void TearDownTestSuite() {
        delete destDir_;
        delete installResult_;
    }
    void SetUp() override { ASSERT_EQ(installResult_->exitCode, 0) << installResult_->output; }
    // The installed file of an absolute path of the installed system.
    static fs::path Installed(const std::string& path) { return fs::path(*destDir_ + path); }

    static std::string* destDir_;
    static CommandResult* installResult_;
};

std::string* InstallTreeTest::destDir_ = nullptr;
CommandResult* InstallTreeTest::installResult_ = nullptr;

TEST_F(InstallTreeTest, EveryFileIsInItsPlaceAndTheProgramsAreExecutable) {
    std::vector<std::string> files = {
        "/usr/bin/orvanta", kLauncher, kRepairProgram,
        kMenuEntry,         kMetainfo, "/usr/share/man/man1/orvanta.1.gz",
    };
    for (int size : IconSizes()) {
        files.push_back(IconPath(size));
    }
    for (const std::string& file : files) {
        EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
    }
    for (const char* program : {"/usr/bin/orvanta", kLauncher, kRepairProgram}) {
        EXPECT_EQ(access(Installed(program).c_str(), X_OK), 0) << program;
    }
}

// FFmpeg's libraries are loaded by the repair program only, never by every start.
TEST_F(InstallTreeTest, OnlyTheRepairProgramLinksFfmpegsLibraries) {
    const CommandResult program = RunCommand({"ldd", Installed("/usr/bin/orvanta").string()});
    const CommandResult repair = RunCommand({"ldd", Installed(kRepairProgram).string()});
    ASSERT_EQ(program.exitCode, 0) << program.output;
    ASSERT_EQ(repair.exitCode, 0) << repair.output;
    for (const char* library : {"libavformat", "libavcodec", "libavutil"}) {
        EXPECT_EQ(program.output.find(library), std::string::npos) << library;
        EXPECT_NE(repair.output.find(library), std::string::npos) << library;
    }
}

TEST_F(InstallTreeTest, MenuEntryIsValidAndNamesTheInstalledLauncherAndIcon) {
    fs::path entry = Installed(kMenuEntry);
    CommandResult validation = RunCommand({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validation.exitCode, 0) << validation.output;
    EXPECT_EQ(validation.output, "") << "warnings or hints";

    std::string text = ReadFile(entry);
    for (const std::string& line :
         {std::string("Name=Orvanta\n"), std::string("Exec=") + kLauncher + "\n",
          std::string("Icon=") + ORV_APP_ID + "\n", std::string("StartupNotify=true\n"),
          std::string("Categories=AudioVideo;Video;Recorder;\n")}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    }
}

TEST_F(InstallTreeTest, MetainfoIsValidAndProvidesTheProgram) {
    fs::path metainfo = Installed(kMetainfo);
    CommandResult validation =
        RunCommand({"appstreamcli", "validate", "--no-net", metainfo.string()});
    EXPECT_EQ(validation.exitCode, 0) << validation.output;

    std::string text = ReadFile(metainfo);
    for (const std::string& element :
         {std::string("<id>") + ORV_APP_ID + "</id>",
          std::string("<launchable type=\"desktop-id\">") + ORV_APP_ID + ".desktop</launchable>",
          std::string("<binary>orvanta</binary>"),
          std::string("<project_license>GPL-3.0-or-later</project_license>"),
          std::string("<release version=\"") + ORV_VERSION + "\""}) {
        EXPECT_NE(text.find(element), std::string::npos) << element;
    }
}

TEST_F(InstallTreeTest, IconsArePngPicturesWithTransparencyAtTheirSizes) {
    std::vector<int> sizes = IconSizes();
    ASSERT_FALSE(sizes.empty());
    for (int size : sizes) {
        // Format, size, and how much of the picture is transparent (the corners are).
        CommandResult info =
            RunCommand({"identify", "-format", "%m %w %h %[opaque]", Installed(IconPath(size))});
        EXPECT_EQ(info.exitCode, 0) << info.output;
        std::string side = std::to_string(size);
        EXPECT_EQ(info.output, "PNG " + side + " " + side + " false") << size;
    }
}

struct Rgba {
    int r, g, b, a;
};

// The pixel at x, y of a picture file, as ImageMagick reads it; alpha -1 when it cannot.
Rgba PixelOf(const fs::path& file, int x, int y) {
    CommandResult text = RunCommand({"convert", file.string(), "-crop",
                                     "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth",
                                     "8", "-alpha", "on", "txt:-"});
    Rgba pixel{0, 0, 0, -1};
    std::string::size_type open = text.output.find("0,0: (");
    if (text.exitCode == 0 && open != std::string::npos) {
        std::sscanf(text.output.c_str() + open, "0,0: (%d,%d,%d,%d)", &pixel.r, &pixel.g, &pixel.b,
                    &pixel.a);
    }
    return pixel;
}

// At every size the icon shows the same camera: points of the 32 x 32 layout land on the
// part they belong to.
TEST_F(InstallTreeTest, IconsShowTheCameraAtEverySize) {
    struct Part {
        const char* name;
        double u, v;  // on the 32 x 32 layout, pixel centres at whole numbers
        Rgba colour;
        int smallestSize;  // below it the part is narrower than two pixels and blends
    };
    const Part kParts[] = {
        {"corner", 0, 0, {0, 0, 0, 0}, 1},
        {"body", 4, 20, {60, 60, 60, 255}, 1},
        {"lens ring", 16, 10, {230, 230, 230, 255}, 32},
        {"lens", 20, 17, {40, 90, 200, 255}, 1},
        {"lens centre", 16, 17, {15, 15, 15, 255}, 1},
        {"record light", 25, 10, {230, 30, 30, 255}, 1},
    };
    constexpr int kTolerance = 12;
    for (int size : IconSizes()) {
        for (const Part& part : kParts) {
            if (size < part.smallestSize) {
                continue;
            }
            int x = static_cast<int>((part.u + 0.5) * size / 32);
            int y = static_cast<int>((part.v + 0.5) * size / 32);
            Rgba seen = PixelOf(Installed(IconPath(size)), x, y);
            EXPECT_NEAR(seen.a, part.colour.a, kTolerance) << part.name << " at " << size;
            if (part.colour.a > 0) {
                EXPECT_NEAR(seen.r, part.colour.r, kTolerance) << part.name << " at " << size;
                EXPECT_NEAR(seen.g, part.colour.g, kTolerance) << part.name << " at " << size;
                EXPECT_NEAR(seen.b, part.colour.b, kTolerance) << part.name << " at " << size;
            }
        }
    }
}

// A prefix given at install time moves every file, and the menu entry names the launcher there.
TEST_F(InstallTreeTest, AnotherPrefixGivenAtInstallTimeMovesTheFilesAndTheMenuEntryFollows) {
    std::string otherDestDir = MakeSubfolder("destdir-opt");
    CommandResult install =
        RunCommand({ORV_CMAKE_COMMAND, "--install", ORV_BUILD_DIR, "--prefix", "/opt/orvanta"},
                   {"DESTDIR=" + otherDestDir});
    ASSERT_EQ(install.exitCode, 0) << install.output;
    fs::path root(otherDestDir + "/opt/orvanta");
    EXPECT_TRUE(fs::is_regular_file(root / "bin/orvanta"));
    EXPECT_TRUE(fs::is_regular_file(root / "libexec/orvanta/orvanta-launcher"));
    std::string entry =
        ReadFile(root / "share/applications" / (std::string(ORV_APP_ID) + ".desktop"));
    EXPECT_NE(entry.find("\nExec=/opt/orvanta/libexec/orvanta/orvanta-launcher\n"),
              std::string::npos)
        << entry;
}

TEST_F(InstallTreeTest, ManPageRendersWithoutWarningsAndNamesTheFilesAndKeys) {
    CommandResult page =
        RunCommand({"man", "--warnings", "-l", Installed("/usr/share/man/man1/orvanta.1.gz")},
                   {"MANWIDTH=1000", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(page.exitCode, 0) << page.output;
    std::string words = SingleSpaced(page.output);  // groff puts two blanks after a full stop
    for (const char* text : {"NAME", "orvanta", "images/", "videos/", "sav.orvc", "home folder",
                             "KEYS", "Escape", "EXIT STATUS"}) {
        EXPECT_NE(words.find(text), std::string::npos) << text << " in\n" << page.output;
    }
    EXPECT_EQ(page.output.find("warning"), std::string::npos) << page.output;
}

// As the menu starts it: through the launcher, from a folder that is not the home folder.
TEST_F(InstallTreeTest, LauncherRunsTheInstalledProgramInTheHomeFolder) {
    GuiSession session;
    fs::path home = MakeSubfolder("home");
    session.UseProgram(Installed(kLauncher).string(), {"HOME=" + home.string()});
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.main.id, 0u) << "no control window";
    ASSERT_NE(live.video.id, 0u) << "no live test picture";

    // The desktop counts the window as the menu entry's program by its class.
    std::string entry = ReadFile(Installed(kMenuEntry));
    std::string::size_type key = entry.find("StartupWMClass=");
    ASSERT_NE(key, std::string::npos);
    std::string windowClass = entry.substr(key + 15, entry.find('\n', key) - key - 15);
    CommandResult wmClass = RunCommand({"xprop", "-display", session.DisplayName(), "-id",
                                        std::to_string(live.main.id), "WM_CLASS"});
    EXPECT_EQ(wmClass.output,
              "WM_CLASS(STRING) = \"" + windowClass + "\", \"" + windowClass + "\"\n");

    session.Click(live.main, kSnapShotButton.x, kSnapShotButton.y);
    EXPECT_TRUE(DismissBox(session, "Message"));
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));

    std::vector<fs::path> pictures;
    std::error_code error;
    for (const auto& file : fs::directory_iterator(home / "images", error)) {
        pictures.push_back(file.path());
    }
    ASSERT_EQ(pictures.size(), 1u) << "pictures in " << home / "images";
    CommandResult picture = RunCommand({"identify", "-format", "%m %w %h", pictures[0].string()});
    EXPECT_EQ(picture.output, "JPEG 320 240");
    EXPECT_TRUE(fs::is_regular_file(home / "sav.orvc"));
    EXPECT_FALSE(fs::exists(fs::path(session.Folder()) / "sav.orvc"));
    EXPECT_FALSE(fs::exists(fs::path(session.Folder()) / "images"));
}

// The installed program finds the installed repair program: an unfinished take in the video
// folder is repaired at the start, and the box says so.
TEST_F(InstallTreeTest, TheInstalledProgramRepairsWithTheInstalledRepairProgram) {
    GuiSession session;
    fs::path home = MakeSubfolder("home-with-a-take");
    fs::create_directory(home / "videos");
    const std::string take = (home / "videos" / "2026-1-2-3-4-5.avi").string();
    ASSERT_TRUE(MakeKilledRecording(take, 300000));
    const std::string sha = Sha256(take);
    session.UseProgram(Installed(kLauncher).string(), {"HOME=" + home.string()});
    LiveWindows live = StartWithLivePicture(session, "webcam");
    ASSERT_NE(live.main.id, 0u) << "no control window";
    EXPECT_TRUE(DismissBox(session, "Message", Millis(60000))) << "no repair told";
    EXPECT_NE(Sha256(take), sha);
    EXPECT_TRUE(DecodeAll(take).readable);
    EXPECT_EQ(CloseWithEscape(session, live.main), std::optional<int>(0));
}

}  // namespace
}  // namespace orv::test
