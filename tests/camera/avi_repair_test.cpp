// Repair of AVI files whose writer was killed before it finished them: takes of every
// compressor pair the catalogue offers, recorded by the program's own graph and killed, and
// files an unlucky or hostile user leaves in the video folder. Every check reads the files with
// ffprobe/ffmpeg and sha256sum, before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/orv_camera.h"
#include "platform/media/avi/repair/folder_entries.h"
#include "platform/media/media.h"
#include "repair/avi_repair.h"
#include "tests/camera/recording_helpers.h"
#include "tests/support/avi_chunks.h"
#include "tests/support/avi_fixtures.h"
#include "tests/support/gui_session.h"
#include "tests/support/media_check.h"
#include "tests/support/test_env.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using media::RepairResult;
using repair::RecentFiles;

constexpr double kFrameSeconds = 1.0 / 30;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Makes a file's times a minute old, so that it no longer counts as being written.
void Age(const std::string& path) {
    struct timespec times[2] = {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

media::RepairOutcome Repair(const std::string& folder, const std::string& name,
                            RecentFiles recent = RecentFiles::kTakeAtOnce) {
    const int fd = media::OpenFolder(folder);
    media::RepairStop stop;
    const media::RepairOutcome outcome = repair::RepairAviInFolder(fd, name, recent, stop, nullptr);
    close(fd);
    return outcome;
}

// A file as the tools see it.
struct Seen {
    std::string sha;
    Decoded decoded;
};
Seen Look(const std::string& path) {
    return {Sha256(path), DecodeAll(path)};
}

// The repaired file holds at least every picture and sound sample that the take held, decodes
// cleanly, and its sound ends within a frame of its picture.
void ExpectHoldsAllItHeld(const std::string& path, const Seen& before, const std::string& what) {
    const Seen after = Look(path);
    EXPECT_NE(after.sha, before.sha) << what << ": not rewritten";
    EXPECT_TRUE(after.decoded.readable) << what;
    EXPECT_GE(after.decoded.videoFrames, before.decoded.videoFrames) << what;
    EXPECT_GE(after.decoded.audioSamples, before.decoded.audioSamples) << what;
    EXPECT_NEAR(after.decoded.SoundSeconds(), after.decoded.pictureSeconds, kFrameSeconds)
        << what << ": sound against picture";
    EXPECT_EQ(DecodeErrors(path), "") << what;
}

class AviRepairTest : public ::testing::Test {
  protected:
    void SetUp() override { media::Initialize(); }
};

// Every video compressor (with the default sound one) and every audio compressor (with the
// first video one), recorded from the test devices by the program's graph, killed with -9.
TEST_F(AviRepairTest, AKilledTakeOfEveryCompressorPairIsRepairedWithAllItHeld) {
    UseTestDevices("webcam");
    Orv_Camera catalogue;
    catalogue.EnumerateDevices();
    ASSERT_FALSE(catalogue.videoCompressors.empty());
    ASSERT_FALSE(catalogue.audioCompressors.empty());
    struct Row {
        int video;
        int audio;
    };
    std::vector<Row> rows;
    for (size_t v = 0; v < catalogue.videoCompressors.size(); ++v) {
        rows.push_back({static_cast<int>(v), DefaultAudioCompressor()});
    }
    for (size_t a = 0; a < catalogue.audioCompressors.size(); ++a) {
        rows.push_back({0, static_cast<int>(a)});
    }
    const std::string folder = MakeSubfolder("killed-takes");
    for (const Row& row : rows) {
        const std::string what = catalogue.videoCompressors[row.video].friendlyName + " + " +
                                 catalogue.audioCompressors[row.audio].friendlyName;
        SCOPED_TRACE(what);
        const std::string name =
            std::to_string(row.video) + "-" + std::to_string(row.audio) + ".avi";
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(RecordUntilKilled(path, row.video, row.audio, 320, 240, 2.0));
        const Seen before = Look(path);
        ASSERT_GT(before.decoded.videoFrames, 10);
        ASSERT_GT(before.decoded.audioSamples, 0);

        const media::RepairOutcome outcome = Repair(folder, name);
        EXPECT_EQ(outcome.result, RepairResult::kRepaired) << outcome.reason;
        ExpectHoldsAllItHeld(path, before, what);
        EXPECT_EQ(Repair(folder, name).result, RepairResult::kNotNeeded) << "not finished";
        fs::remove(path);
    }
    EXPECT_TRUE(FolderEntries(folder).empty()) << "a new file was left behind";
}

// Files the repair must not write through or take: links to files outside the folder, a name
// with backslashes, a finished file with stray bytes at its end.
TEST_F(AviRepairTest, NothingOutsideTheFolderIsWrittenAndANameIsNeverAPath) {
    const std::string outside = MakeSubfolder("outside");
    const std::string folder = outside + "/videos";
    fs::create_directory(folder);
    // A killed take outside, reachable through a link and through the backslash name.
    const std::string victim = outside + "/victim.avi";
    ASSERT_TRUE(MakeKilledRecording(victim, 300000));
    const std::string text = outside + "/notes.txt";
    Write(text, "a text file of the user's\n");
    fs::create_symlink(victim, folder + "/link.avi");
    fs::create_symlink(text, folder + "/take.avi.repairing");
    const std::string take = folder + "/take.avi";
    ASSERT_TRUE(MakeKilledRecording(take, 300000));
    const std::string backslashed = folder + "/..\\victim.avi";
    ASSERT_TRUE(MakeKilledRecording(folder + "/backslashed", 300000));  // gst-launch reads '\\'
    fs::rename(folder + "/backslashed", backslashed);
    const std::string finished = folder + "/finished.avi";
    ASSERT_TRUE(MakeFinishedRecording(finished));
    Write(finished, Contents(finished) + "\x01\x02");
    for (const std::string& file : {victim, take, backslashed, finished}) {
        Age(file);
    }
    const Seen victimBefore = Look(victim);
    const std::string textBefore = Sha256(text);
    const Seen takeBefore = Look(take);
    const Seen backslashedBefore = Look(backslashed);
    const Seen finishedBefore = Look(finished);

    EXPECT_EQ(Repair(folder, "link.avi").result, RepairResult::kNotNeeded);
    EXPECT_EQ(Repair(folder, "finished.avi").result, RepairResult::kNotNeeded);
    EXPECT_EQ(Repair(folder, "take.avi").result, RepairResult::kRepaired);
    EXPECT_EQ(Repair(folder, "..\\victim.avi").result, RepairResult::kRepaired);

    EXPECT_EQ(Sha256(victim), victimBefore.sha) << "written through a link or a backslash";
    EXPECT_EQ(Sha256(text), textBefore) << "written through the planted link";
    EXPECT_TRUE(fs::is_symlink(folder + "/link.avi"));
    EXPECT_TRUE(fs::is_symlink(folder + "/take.avi.repairing"));
    EXPECT_EQ(Sha256(finished), finishedBefore.sha) << "a finished file was taken";
    EXPECT_EQ(DecodeAll(finished).videoFrames, finishedBefore.decoded.videoFrames);
    ExpectHoldsAllItHeld(take, takeBefore, "take.avi");
    ExpectHoldsAllItHeld(backslashed, backslashedBefore, "..\\victim.avi");
    EXPECT_EQ(FolderEntries(folder).size(), 5u) << "a new file was left behind";
}

// Damage in the middle is skipped over: a zeroed 4 KiB block (what a power cut leaves), 10 kB
// of stray bytes inserted into a take. Neither ends the file at the damage.
TEST_F(AviRepairTest, DamageInTheMiddleIsSkippedNotAPlaceToStop) {
    const std::string folder = MakeSubfolder("damaged");
    struct Case {
        const char* name;
        bool insert;  // else zero
    };
    for (const Case& c : {Case{"zeroed.avi", false}, Case{"inserted.avi", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        ASSERT_TRUE(MakeKilledRecording(path, 1500000, "avenc_mp2"));
        const Decoded whole = DecodeAll(path);
        std::string bytes = Contents(path);
        const size_t middle = bytes.size() / 2 / 4096 * 4096;
        if (c.insert) {
            bytes.insert(middle, std::string(10000, '\x5a'));
        } else {
            std::fill(bytes.begin() + static_cast<long>(middle),
                      bytes.begin() + static_cast<long>(middle + 4096), '\0');
        }
        Write(path, bytes);
        Age(path);
        const Seen before = Look(path);
        EXPECT_EQ(Repair(folder, c.name).result, RepairResult::kRepaired);
        ExpectHoldsAllItHeld(path, before, c.name);
        // No more than the damaged stretch is lost against the whole take.
        EXPECT_GE(DecodeAll(path).videoFrames, whole.videoFrames - 3);
    }
}

// What a power cut leaves: a take whose last chunk was cut mid-way, a tail of zeros where the
// file system had given the file room but not its data (over its end, or past it), a finished
// take that is shorter than its header says. Every chunk that is there whole is kept, as the
// tests' own walk counts them, and the copy decodes cleanly (but for the picture that the
// zeros reach into, which is kept as it is).
TEST_F(AviRepairTest, WhatAPowerCutLeavesIsRepairedWithEveryWholeChunk) {
    const std::string folder = MakeSubfolder("power-cut");
    struct Case {
        const char* name;
        bool finished;  // else killed
        bool zerosInALastPicture;
        // Makes the leftover from the whole file's bytes.
        std::function<void(std::string*)> cut;
    };
    const std::vector<Case> cases = {
        {"cut-mid-chunk.avi", false, false,
         [](std::string* bytes) { bytes->resize(bytes->size() * 4 / 5 + 1); }},
        {"zeros-over-its-end.avi", false, true,
         [](std::string* bytes) {
             const size_t from = bytes->size() * 3 / 4 / 4096 * 4096;
             std::fill(bytes->begin() + static_cast<long>(from), bytes->end(), '\0');
         }},
        {"zeros-past-its-end.avi", false, false,
         [](std::string* bytes) { bytes->append(size_t{1} << 20, '\0'); }},
        {"shorter-than-its-header.avi", true, false,
         [](std::string* bytes) { bytes->resize(bytes->size() * 7 / 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        ASSERT_TRUE(c.finished ? MakeFinishedRecording(path)
                               : MakeKilledRecording(path, 1500000, "avenc_mp2"));
        std::string bytes = Contents(path);
        c.cut(&bytes);
        Write(path, bytes);
        Age(path);
        const AviChunks whole = CountAviChunks(path);
        ASSERT_GT(whole.Pictures(), 10);
        ASSERT_GT(whole.SoundBytes(), 0u);

        const media::RepairOutcome outcome = Repair(folder, c.name);
        EXPECT_EQ(outcome.result, RepairResult::kRepaired) << outcome.reason;
        const AviChunks kept = CountAviChunks(path);
        EXPECT_EQ(kept.Pictures(), whole.Pictures());
        EXPECT_EQ(kept.SoundBytes(), whole.SoundBytes());
        const Decoded decoded = DecodeAll(path);
        EXPECT_TRUE(decoded.readable);
        EXPECT_GE(decoded.videoFrames, whole.Pictures());
        if (!c.zerosInALastPicture) {
            EXPECT_EQ(DecodeErrors(path), "");
        }
        fs::remove(path);
    }
}

// Hostile variants of a killed take (bytes flipped, chunk sizes set to extremes, cut short,
// random bytes inserted, header lists damaged, chunk headers planted in the data): the repair
// never crashes or writes outside its buffers (run it under scripts/sanitize), and each file
// ends either as it was or as a finished file that ffprobe reads, with nothing beside it.
TEST_F(AviRepairTest, HostileFilesEndAsTheyWereOrFinishedAndNothingIsLeftBeside) {
    const std::string folder = MakeSubfolder("hostile");
    const std::string base = folder + "/base";
    ASSERT_TRUE(MakeKilledRecording(base, 200000, "avenc_mp2"));
    const std::string whole = Contents(base);
    fs::remove(base);
    std::mt19937 random(20261219);
    const auto below = [&random](size_t limit) {
        return std::uniform_int_distribution<size_t>(0, limit - 1)(random);
    };
    const auto sizeField = [&](std::string* bytes, size_t at, uint32_t size) {
        for (int i = 0; i < 4 && at + 4 + i < bytes->size(); ++i) {
            (*bytes)[at + 4 + i] = static_cast<char>(size >> (8 * i));
        }
    };
    constexpr int kVariants = 48;
    for (int variant = 0; variant < kVariants; ++variant) {
        std::string bytes = whole;
        switch (variant % 6) {
            case 0:
                for (size_t n = 1 + below(200); n > 0; --n) {
                    bytes[below(bytes.size())] = static_cast<char>(below(256));
                }
                break;
            case 1:
                for (const char* code : {"00dc", "01wb", "LIST", "RIFF", "JUNK", "strf", "strh"}) {
                    const size_t at = bytes.find(code, below(bytes.size()));
                    const uint32_t sizes[] = {0, 1, 0xffffffffu, 0x7fffffffu,
                                              static_cast<uint32_t>(random())};
                    if (at != std::string::npos) {
                        sizeField(&bytes, at, sizes[below(5)]);
                    }
                }
                break;
            case 2:
                bytes.resize(12 + below(bytes.size() - 12));
                break;
            case 3: {
                std::string junk(1 + below(50000), '\0');
                for (char& c : junk) {
                    c = static_cast<char>(below(256));
                }
                bytes.insert(below(bytes.size()), junk);
                break;
            }
            case 4:
                for (size_t n = 1 + below(30); n > 0; --n) {
                    bytes[12 + below(4000)] = static_cast<char>(below(256));
                }
                break;
            default:
                for (size_t n = 1 + below(500); n > 0; --n) {
                    const char* codes[] = {"00dc", "01wb", "ix00", "LIST", "RIFF"};
                    const size_t at = below(bytes.size() - 8);
                    bytes.replace(at, 4, codes[below(5)]);
                    sizeField(&bytes, at, static_cast<uint32_t>(below(70000)));
                }
                break;
        }
        const std::string name = "hostile-" + std::to_string(variant) + ".avi";
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        Write(path, bytes);
        Age(path);
        const std::string sha = Sha256(path);
        const media::RepairOutcome outcome = Repair(folder, name);
        if (outcome.result == RepairResult::kRepaired) {
            EXPECT_NE(Sha256(path), sha);
            EXPECT_TRUE(ProbeAvi(path).readable);
        } else {
            EXPECT_EQ(Sha256(path), sha) << "changed, though not repaired";
        }
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{name});
        fs::remove(path);
    }
}

// A file some program still writes, or has written a moment ago, is left as it is.
TEST_F(AviRepairTest, AFileAnotherProgramWritesIsLeftAlone) {
    const std::string folder = MakeSubfolder("foreign");
    const std::string path = folder + "/copying.avi";
    ASSERT_TRUE(MakeKilledRecording(path, 300000));
    Age(path);
    const std::string sha = Sha256(path);
    // A process that holds it open for writing, as a slow copy does.
    const int holder = StartTool({"sh", "-c", "exec 3>>\"$0\"; exec sleep 60", path});
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(
        WaitUntil([&] { return Repair(folder, "copying.avi").result == RepairResult::kInUse; },
                  Millis(20000)));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(Sha256(path), sha);
    // A file that grows while the repair waits for it to be left alone.
    const int appender = StartTool(
        {"sh", "-c", "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do printf x >>\"$0\"; sleep 0.5; done",
         path});
    ASSERT_GT(appender, 0);
    ASSERT_TRUE(WaitUntil([&] { return Sha256(path) != sha; }, Millis(10000)));
    const std::string growing = Sha256(path);
    EXPECT_EQ(Repair(folder, "copying.avi", RecentFiles::kWaitUntilQuiet).result,
              RepairResult::kInUse);
    waitpid(appender, nullptr, 0);
    EXPECT_NE(Sha256(path), growing) << "it was not written while the repair looked";
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"copying.avi"});
    // Once left alone, the next start takes it.
    Age(path);
    EXPECT_EQ(Repair(folder, "copying.avi").result, RepairResult::kRepaired);
}

// The repaired file keeps the original's owner, mode and times.
TEST_F(AviRepairTest, ARepairedFileKeepsItsOwnerModeAndTimes) {
    const std::string folder = MakeSubfolder("owned");
    const std::string path = folder + "/take.avi";
    ASSERT_TRUE(MakeKilledRecording(path, 300000));
    Age(path);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(Repair(folder, "take.avi").result, RepairResult::kRepaired);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// What cannot be repaired stays as it was: nothing readable behind the header, a file that
// is no AVI.
TEST_F(AviRepairTest, FilesThatCannotBeRepairedAreLeftAsTheyWere) {
    const std::string folder = MakeSubfolder("left-alone");
    Write(folder + "/notes.avi", "RIFF but not a movie");
    const std::string empty = folder + "/empty.avi";
    ASSERT_TRUE(MakeKilledRecording(empty, 300000));
    std::string bytes = Contents(empty);
    const size_t movi = bytes.find("movi");
    ASSERT_NE(movi, std::string::npos);
    std::fill(bytes.begin() + static_cast<long>(movi) + 4, bytes.end(), '\0');
    Write(empty, bytes);
    Age(empty);
    for (const char* name : {"notes.avi", "empty.avi"}) {
        const std::string sha = Sha256(folder + "/" + name);
        const media::RepairOutcome outcome = Repair(folder, name);
        EXPECT_NE(outcome.result, RepairResult::kRepaired) << name;
        EXPECT_EQ(Sha256(folder + "/" + name), sha) << name;
    }
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"empty.avi", "notes.avi"}));
}

// A take past 1 GB (OpenDML) is repaired whole; a repair that is stopped halfway leaves
// every file as it was. Prints the time the repair took per gigabyte.
TEST_F(AviRepairTest, ATakePastAGigabyteIsRepairedWholeAndAStoppedRepairLeavesItAsItWas) {
    const std::string folder = MakeSubfolder("large");
    const std::string path = folder + "/large.avi";
    const uintmax_t target = uintmax_t{1200} * 1000 * 1000;
    ASSERT_TRUE(MakeLargeKilledTake(path, target));
    Age(path);
    const std::string sha = Sha256(path);
    const long framesBefore = DecodeAll(path).videoFrames;

    // Stopped once it has come a tenth of the way.
    {
        const int fd = media::OpenFolder(folder);
        media::RepairStop stop;
        const media::RepairOutcome outcome = repair::RepairAviInFolder(
            fd, "large.avi", RecentFiles::kTakeAtOnce, stop, [&stop](double done) {
                if (done > 0.1) {
                    stop.Stop();
                }
            });
        close(fd);
        EXPECT_EQ(outcome.result, RepairResult::kStopped);
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"large.avi"});
        EXPECT_EQ(Sha256(path), sha);
    }
    const auto start = std::chrono::steady_clock::now();
    const media::RepairOutcome outcome = Repair(folder, "large.avi");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome.result, RepairResult::kRepaired) << outcome.reason;
    std::printf("repair of %.2f GB took %.1f s: %.1f s per GB\n", double(target) / 1e9, seconds,
                seconds / (double(target) / 1e9));
    EXPECT_GE(DecodeAll(path).videoFrames, framesBefore);
    EXPECT_EQ(RunTool({"grep", "-q", "-a", "AVIX", path}).exitCode, 0) << "no OpenDML parts";
    EXPECT_EQ(DecodeErrors(path), "");
    fs::remove(path);
}

// The repair program as another instance of the program runs it: a pipe on its input, which
// it reads until it ends.
struct RepairProgramRun {
    pid_t pid = -1;
    int input = -1;
};
RepairProgramRun StartRepairProgram(const std::string& folder, const std::string& name) {
    int pipeEnds[2] = {-1, -1};
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[0], STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(pipeEnds[1]);
        execl(ORV_REPAIR_PROGRAM, ORV_REPAIR_PROGRAM, "--at-once", folder.c_str(), name.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[0]);
    return {pid, pipeEnds[1]};
}

// A take that another instance's repair program works on is left to it, and told as such;
// that program, told to stop (its input ends), leaves the take as it was and nothing beside it.
TEST_F(AviRepairTest, ATakeAnotherInstanceRepairsIsLeftToItAndAStopLeavesItAsItWas) {
    const std::string folder = MakeSubfolder("two-instances");
    const std::string path = folder + "/take.avi";
    ASSERT_TRUE(MakeTakeWithALongTail(path, uintmax_t{256} << 20));
    Age(path);
    const std::string sha = Sha256(path);
    const RepairProgramRun other = StartRepairProgram(folder, "take.avi");
    ASSERT_GT(other.pid, 0);
    // It has taken the file once its new file is there.
    ASSERT_TRUE(WaitUntil([&] { return FolderEntries(folder).size() == 2; }, Millis(20000)));
    EXPECT_EQ(Repair(folder, "take.avi").result, RepairResult::kBeingRepaired);

    close(other.input);
    int status = 0;
    ASSERT_TRUE(
        WaitUntil([&] { return waitpid(other.pid, &status, WNOHANG) == other.pid; }, Millis(5000)))
        << "it did not stop";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Sha256(path), sha);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"take.avi"});
}

}  // namespace
}  // namespace orv::test
