// The Debian packages as scripts/package makes them: dpkg-buildpackage through debian/ in a
// clean copy of the tree. lintian finds no error and no warning, the distribution's hardening
// flags reach every compile and link line, the packaged program is hardened, and its menu entry
// and metainfo pass the desktop's own validators.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/install/command.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

const std::string kMenuEntry = std::string("usr/share/applications/") + ORV_APP_ID + ".desktop";
const std::string kMetainfo = std::string("usr/share/metainfo/") + ORV_APP_ID + ".metainfo.xml";

std::string Trimmed(const std::string& text) {
    std::string::size_type first = text.find_first_not_of(" \n");
    std::string::size_type last = text.find_last_not_of(" \n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// hardening-check's report, item name -> verdict ("yes", "no, not found!", ...).
std::map<std::string, std::string> HardeningItems(const std::string& report) {
    std::map<std::string, std::string> items;
    for (const std::string& line : Lines(report)) {
        std::string::size_type colon = line.find(": ");
        if (line.rfind(" ", 0) == 0 && colon != std::string::npos) {
            items[Trimmed(line.substr(0, colon))] = line.substr(colon + 2);
        }
    }
    return items;
}

// Whether the C library's start files carry the x86 control-flow marks. The linker marks a
// program only when every object in it does, so without them no program can be.
bool StartFilesCarryControlFlowMarks() {
    for (const char* file : {"Scrt1.o", "crti.o"}) {
        std::string path =
            Trimmed(RunCommand({"c++", std::string("-print-file-name=") + file}).output);
        if (RunCommand({"readelf", "-n", path}).output.find("x86 feature: IBT, SHSTK") ==
            std::string::npos) {
            return false;
        }
    }
    return true;
}

// One package build for all tests of this file, made when the first one needs it.
class DebianPackageTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"dpkg-buildpackage", "dh", "lintian", "blhc", "hardening-check",
                                 "desktop-file-validate", "appstreamcli", "readelf"}) {
            if (!HaveProgram(tool)) {
                missingTool_ = new std::string(tool);
                return;
            }
        }
        out_ = new fs::path(MakeSubfolder("package"));
        build_ = new CommandResult(RunCommand({std::string(ORV_SOURCE_DIR) + "/scripts/package"},
                                              {"ORV_PACKAGE_BUILD_DIR=" + out_->string()}));
        arch_ = new std::string(Trimmed(RunCommand({"dpkg", "--print-architecture"}).output));
        unpacked_ = new fs::path(*out_ / "unpacked");
        unpack_ = new CommandResult(RunCommand({"dpkg-deb", "-x", Deb(), unpacked_->string()}));
    }
    static void TearDownTestSuite() {
        delete missingTool_;
        delete out_;
        delete build_;
        delete arch_;
        delete unpacked_;
        delete unpack_;
    }
    void SetUp() override {
        if (missingTool_ != nullptr) {
            GTEST_SKIP() << *missingTool_ << " is not installed (scripts/install-deps installs it)";
        }
        ASSERT_EQ(build_->exitCode, 0) << build_->output;
        ASSERT_EQ(unpack_->exitCode, 0) << unpack_->output;
    }

    static std::string Deb() {
        return (*out_ / ("orvanta_" ORV_VERSION "_" + *arch_ + ".deb")).string();
    }
    static std::string Changes() {
        return (*out_ / ("orvanta_" ORV_VERSION "_" + *arch_ + ".changes")).string();
    }

    static std::string* missingTool_;
    static fs::path* out_;
    static CommandResult* build_;
    static std::string* arch_;
    static fs::path* unpacked_;
    static CommandResult* unpack_;
};

std::string* DebianPackageTest::missingTool_ = nullptr;
fs::path* DebianPackageTest::out_ = nullptr;
CommandResult* DebianPackageTest::build_ = nullptr;
std::string* DebianPackageTest::arch_ = nullptr;
fs::path* DebianPackageTest::unpacked_ = nullptr;
CommandResult* DebianPackageTest::unpack_ = nullptr;

// debian/changelog and the project both name the version; the package and README's install
// command follow it.
TEST_F(DebianPackageTest, PackagesCarryTheProjectsVersion) {
    EXPECT_EQ(Trimmed(build_->output), Deb());
    CommandResult version = RunCommand({"dpkg-deb", "--field", Deb(), "Version"});
    EXPECT_EQ(Trimmed(version.output), ORV_VERSION);
    for (const char* source : {"orvanta_" ORV_VERSION ".dsc", "orvanta_" ORV_VERSION ".tar.xz"}) {
        EXPECT_TRUE(fs::is_regular_file(*out_ / source)) << source;
    }
}

// The source and binary packages, info tags shown: those may stay, errors and warnings not.
TEST_F(DebianPackageTest, LintianFindsNoErrorOrWarning) {
    CommandResult lintian =
        RunCommand({"lintian", "--fail-on", "error,warning", "--display-info", Changes()});
    std::cout << "lintian:\n" << lintian.output << std::endl;
    EXPECT_EQ(lintian.exitCode, 0) << lintian.output;
    for (const std::string& line : Lines(lintian.output)) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    }
}

TEST_F(DebianPackageTest, EveryCompileAndLinkLineCarriesTheHardeningFlags) {
    // make prints a parallel build's announcements apart from their commands, so blhc would
    // take them for commands hidden from the log; the count below makes sure none is.
    fs::path log = *out_ / "build.log";
    CommandResult blhc = RunCommand({"blhc", "--all", "--debian", "--ignore-line",
                                     "\\[\\s*\\d+%\\] Building CXX object .*", log.string()});
    EXPECT_EQ(blhc.exitCode, 0) << blhc.output;
    EXPECT_EQ(blhc.output, "");

    // Two flags debian/rules adds itself on amd64, which this blhc does not know.
    int announced = 0;
    int compiled = 0;
    for (const std::string& line : Lines(ReadFile(log))) {
        if (line.find("] Building CXX object ") != std::string::npos) {
            ++announced;
        }
        if (line.find("/usr/bin/c++ ") == std::string::npos ||
            line.find(" -c ") == std::string::npos) {
            continue;
        }
        ++compiled;
        for (const char* flag : {" -fstack-clash-protection ", " -fcf-protection "}) {
            EXPECT_TRUE(*arch_ != "amd64" || line.find(flag) != std::string::npos)
                << flag << "missing in " << line;
        }
    }
    EXPECT_GT(compiled, 10);
    EXPECT_EQ(compiled, announced) << "compile commands that the log does not show";
}

TEST_F(DebianPackageTest, PackagedProgramsAreHardened) {
    for (const char* installed : {"usr/bin/orvanta", "usr/libexec/orvanta/orvanta-repair"}) {
        SCOPED_TRACE(installed);
        fs::path program = *unpacked_ / installed;
        CommandResult check = RunCommand({"hardening-check", program.string()});
        std::cout << check.output << std::endl;
        std::map<std::string, std::string> items = HardeningItems(check.output);
        for (const char* item :
             {"Position Independent Executable", "Stack protected", "Fortify Source functions",
              "Read-only relocations", "Immediate binding"}) {
            EXPECT_EQ(items[item].rfind("yes", 0), 0u) << item << ": " << items[item];
        }
        // The check finds the protection only in a function whose frame is larger than a page.
        const std::string& stackClash = items["Stack clash protection"];
        EXPECT_TRUE(stackClash == "yes" ||
                    stackClash == "unknown, no -fstack-clash-protection instructions found")
            << stackClash;
        if (StartFilesCarryControlFlowMarks()) {
            EXPECT_EQ(items["Control flow integrity"], "yes");
        } else {
            std::cout << "the C library's start files carry no control-flow marks, so no program "
                         "linked here can; the program's own code is built with -fcf-protection\n";
        }
    }
}

TEST_F(DebianPackageTest, PackagedMenuEntryAndMetainfoAreValidAndNameTheLauncher) {
    CommandResult entry = RunCommand({"desktop-file-validate", (*unpacked_ / kMenuEntry).string()});
    EXPECT_EQ(entry.exitCode, 0) << entry.output;
    EXPECT_EQ(entry.output, "") << "warnings or hints";
    EXPECT_NE(
        ReadFile(*unpacked_ / kMenuEntry).find("\nExec=/usr/libexec/orvanta/orvanta-launcher\n"),
        std::string::npos);
    EXPECT_EQ(access((*unpacked_ / "usr/libexec/orvanta/orvanta-launcher").c_str(), X_OK), 0);
    EXPECT_EQ(access((*unpacked_ / "usr/libexec/orvanta/orvanta-repair").c_str(), X_OK), 0);

    CommandResult metainfo =
        RunCommand({"appstreamcli", "validate", "--no-net", (*unpacked_ / kMetainfo).string()});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output;
}

}  // namespace
}  // namespace orv::test
