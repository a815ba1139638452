// What the real program puts on the disk, and when, as strace sees its flushes: a take while
// it is recorded and once more after its end, a still before "Complete", the settings file
// before and after its rename, each with the folder entries that name it; and that the
// user-interface thread never waits on a flush. Also that the end of the program does not wait
// on a device provider that does not stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "app/panel/saved_folders.h"
#include "tests/support/control_window.h"
#include "tests/support/recordings.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// One system call as strace -f -tt -T -y logs it; the times are seconds of the day.
struct Call {
    int tid = 0;
    double start = 0;
    double end = -1;  // -1 while it has not returned
    std::string name;
    std::string path;  // of its first descriptor, or of the descriptor openat returned
    std::string text;  // the arguments and the result as logged
};

double SecondsOfDay(const std::string& hours, const std::string& minutes,
                    const std::string& seconds) {
    return std::stoi(hours) * 3600.0 + std::stoi(minutes) * 60.0 + std::stod(seconds);
}

std::string FirstDescriptorPath(const std::string& name, const std::string& text) {
    std::smatch match;
    if (name == "openat") {
        static const std::regex opened(R"(= \d+<([^>]*)>)");
        return std::regex_search(text, match, opened) ? match[1].str() : "";
    }
    static const std::regex descriptor(R"(^\d+<([^>]*)>)");
    return std::regex_search(text, match, descriptor) ? match[1].str() : "";
}

// The calls of the log, in the order they began. A call that another thread's call broke into
// ("<unfinished ...>") ends at its "<... name resumed>" line.
std::vector<Call> ReadCalls(const std::string& logPath) {
    static const std::regex line(R"(^(\d+)\s+(\d\d):(\d\d):(\d\d\.\d+)\s+(.*)$)");
    static const std::regex begun(R"(^(\w+)\((.*)$)");
    static const std::regex resumed(R"(^<\.\.\. (\w+) resumed>(.*)$)");
    std::vector<Call> calls;
    std::map<int, size_t> open;  // tid -> its unfinished call
    std::ifstream in(logPath);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch parts;
        if (!std::regex_match(text, parts, line)) {
            continue;
        }
        const int tid = std::stoi(parts[1].str());
        const double time = SecondsOfDay(parts[2].str(), parts[3].str(), parts[4].str());
        const std::string rest = parts[5].str();
        std::smatch call;
        if (std::regex_match(rest, call, resumed)) {
            auto unfinished = open.find(tid);
            if (unfinished != open.end()) {
                calls[unfinished->second].end = time;
                calls[unfinished->second].text += call[2].str();
                open.erase(unfinished);
            }
        } else if (std::regex_match(rest, call, begun)) {
            Call entry{tid, time, time, call[1].str(), "", call[2].str()};
            if (rest.find("<unfinished ...>") != std::string::npos) {
                entry.end = -1;
                open[tid] = calls.size();
            }
            entry.path = FirstDescriptorPath(entry.name, entry.text);
            calls.push_back(entry);
        }
    }
    return calls;
}

bool IsFlush(const Call& call) {
    return call.name == "fsync" || call.name == "fdatasync" || call.name == "sync_file_range" ||
           call.name == "syncfs";
}

bool IsWrite(const Call& call) {
    return call.name == "write" || call.name == "writev" || call.name == "pwrite64" ||
           call.name == "pwritev" || call.name == "pwritev2";
}

std::vector<Call> CallsOn(const std::vector<Call>& calls, const std::string& path,
                          bool (*kind)(const Call&)) {
    std::vector<Call> found;
    for (const Call& call : calls) {
        if (call.path == path && kind(call)) {
            found.push_back(call);
        }
    }
    return found;
}

// The first flush of path that began at or after time and has returned; nothing if none.
std::optional<Call> FlushAfter(const std::vector<Call>& calls, const std::string& path,
                               double time) {
    for (const Call& call : calls) {
        if (call.path == path && IsFlush(call) && call.start >= time && call.end >= 0) {
            return call;
        }
    }
    return std::nullopt;
}

// When the disk lets the flusher go on after time: the end of a flush of path that was under
// way then (a busy disk can take longer than the flusher's period over one), else time.
double FlusherFreeAt(const std::vector<Call>& calls, const std::string& path, double time) {
    for (const Call& call : calls) {
        if (call.path == path && IsFlush(call) && call.start < time && call.end > time) {
            return call.end;
        }
    }
    return time;
}

std::string Canonical(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return error ? path.string() : canonical.string();
}

// One run of the program under strace: a still, a take of kTakeSeconds, then Escape.
class DiskFlushTest : public testing::Test {
  protected:
    static constexpr int kTakeSeconds = 6;

    static void SetUpTestSuite() {
        session_ = new GuiSession();
        ASSERT_TRUE(session_->DisplayReady());
        const std::string folder = session_->Folder();
        log_ = folder + "/strace.log";
        const std::string wrapper = folder + "/traced-program";
        // The leak checker of an address build cannot run under ptrace; the rest of it can.
        std::ofstream(wrapper) << "#!/bin/sh\n"
                                  "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                                  "detect_leaks=0\"\n"
                                  "exec strace -f -qq -tt -T -y -o '"
                               << log_
                               << "' -e trace=fsync,fdatasync,sync_file_range,syncfs,openat,"
                                  "write,writev,pwrite64,pwritev,rename,renameat,renameat2 '"
                               << ORV_EXECUTABLE << "'\n";
        chmod(wrapper.c_str(), 0755);
        session_->UseProgram(wrapper, {});
        LiveWindows live = StartWithLivePicture(*session_, "webcam");
        ASSERT_NE(live.video.id, 0u) << "no live test picture";

        session_->Click(live.main, kSnapShotButton.x, kSnapShotButton.y);
        ASSERT_NE(session_->FindWindow("Message").id, 0u) << "no box after the still";
        stillBoxSeen_ = ReadCalls(log_);
        ASSERT_TRUE(DismissBox(*session_, "Message"));

        session_->Click(live.main, kRecordButton.x, kRecordButton.y);
        take_ = WaitForRecordingFile(*session_);
        ASSERT_FALSE(take_.empty()) << "no recording file";
        std::this_thread::sleep_for(std::chrono::seconds(kTakeSeconds));
        session_->Click(live.main, kRecordButton.x, kRecordButton.y);
        ASSERT_TRUE(WaitForTestPicture(*session_, live.video, 0)) << "no preview after the take";
        ASSERT_EQ(CloseWithEscape(*session_, live.main), std::optional<int>(0));
        calls_ = ReadCalls(log_);
        ASSERT_FALSE(calls_.empty());
        programPid_ = calls_.front().tid;  // the first call is the program's main thread's
    }

    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    static std::string Folder() { return Canonical(session_->Folder()); }

    static GuiSession* session_;
    static std::string log_;
    static std::vector<Call> stillBoxSeen_;  // the log as it stood when the still's box came
    static std::vector<Call> calls_;         // the whole log
    static fs::path take_;
    static int programPid_;
};

GuiSession* DiskFlushTest::session_ = nullptr;
std::string DiskFlushTest::log_;
std::vector<Call> DiskFlushTest::stillBoxSeen_;
std::vector<Call> DiskFlushTest::calls_;
fs::path DiskFlushTest::take_;
int DiskFlushTest::programPid_ = 0;

TEST_F(DiskFlushTest, EveryPartOfATakeIsFlushedWithinASecondAndItsEndOnceMoreAfterTheDrain) {
    const std::string take = Canonical(take_);
    const std::vector<Call> writes = CallsOn(calls_, take, IsWrite);
    ASSERT_GT(writes.size(), 50u) << "the take was not written where strace could see it";
    for (const Call& write : writes) {
        const std::optional<Call> flush = FlushAfter(calls_, take, write.start);
        ASSERT_TRUE(flush.has_value()) << "a write at " << write.start << " is never flushed";
        // Within a second of the write, or of the end of a flush the disk held up then.
        const double from = FlusherFreeAt(calls_, take, write.start);
        ASSERT_LE(flush->start - from, 1.0)
            << "a write at " << write.start << " (the flusher free at " << from
            << ") waited for its flush until " << flush->start;
    }
    // A periodic flush may come between the last write and the closing one.
    bool endSynced = false;
    for (const Call& call : CallsOn(calls_, take, IsFlush)) {
        endSynced = endSynced || (call.start >= writes.back().end && call.name == "fsync");
    }
    EXPECT_TRUE(endSynced) << "the end of the take (index, sizes) needs its metadata too";
    const std::vector<Call> flushes = CallsOn(calls_, take, IsFlush);
    EXPECT_GE(flushes.size(), static_cast<size_t>(kTakeSeconds)) << "not once a second";
}

TEST_F(DiskFlushTest, TheTakesFolderEntryIsFlushedWhenTheFileIsMade) {
    const std::string take = Canonical(take_);
    const std::string folder = Canonical(take_.parent_path());
    double made = -1;
    for (const Call& call : calls_) {
        if (call.name == "openat" && call.path == take &&
            call.text.find("O_EXCL") != std::string::npos) {
            made = call.start;
        }
    }
    ASSERT_GE(made, 0) << "the take was not seen being made";
    const std::optional<Call> entry = FlushAfter(calls_, folder, made);
    ASSERT_TRUE(entry.has_value()) << "the video folder is never flushed after the take is made";
    const std::vector<Call> writes = CallsOn(calls_, take, IsWrite);
    ASSERT_FALSE(writes.empty());
    EXPECT_LE(entry->start - writes.front().start, 1.0);
}

TEST_F(DiskFlushTest, AStillAndItsFolderEntryAreOnTheDiskBeforeComplete) {
    std::string still;
    for (const Call& call : stillBoxSeen_) {
        if (call.name == "openat" && call.path.size() > 4 &&
            call.path.compare(call.path.size() - 4, 4, ".jpg") == 0) {
            still = call.path;
        }
    }
    ASSERT_FALSE(still.empty()) << "the still was not seen being written";
    const std::vector<Call> writes = CallsOn(stillBoxSeen_, still, IsWrite);
    ASSERT_FALSE(writes.empty());
    const std::optional<Call> flush = FlushAfter(stillBoxSeen_, still, writes.back().start);
    ASSERT_TRUE(flush.has_value()) << "the still was not on the disk when the box came";
    EXPECT_TRUE(FlushAfter(stillBoxSeen_, Canonical(fs::path(still).parent_path()), flush->end))
        << "its folder entry was not";
}

TEST_F(DiskFlushTest, TheSettingsFileIsFlushedBeforeItsRenameAndItsFolderAfterIt) {
    const std::string part = Folder() + "/" + std::string(kSettingsFileName) + ".part";
    const std::vector<Call> writes = CallsOn(calls_, part, IsWrite);
    ASSERT_FALSE(writes.empty()) << "the settings file was not seen being written";
    const std::optional<Call> flush = FlushAfter(calls_, part, writes.back().start);
    ASSERT_TRUE(flush.has_value()) << "the settings file is renamed unflushed";
    std::optional<Call> rename;
    for (const Call& call : calls_) {
        if (call.name.rfind("rename", 0) == 0 && call.text.find(".part") != std::string::npos) {
            rename = call;
        }
    }
    ASSERT_TRUE(rename.has_value());
    EXPECT_GE(rename->start, flush->end) << "renamed before the flush returned";
    EXPECT_TRUE(FlushAfter(calls_, Folder(), rename->end)) << "the folder is not flushed after";
}

TEST_F(DiskFlushTest, TheUserInterfaceThreadNeverWaitsOnAFlush) {
    int flushes = 0;
    for (const Call& call : calls_) {
        // GStreamer's cache of its plugins, which it writes at its start before any window.
        const bool registry = call.path.find("gst-registry") != std::string::npos;
        if (IsFlush(call) && !registry) {
            ++flushes;
            EXPECT_NE(call.tid, programPid_) << call.name << "(" << call.text;
        }
    }
    EXPECT_GT(flushes, 0);
}

// Calendar time in nanoseconds since 1970.
int64_t ModifiedAt(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return -1;
    }
    return int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

TEST(ShutdownTest, ADeviceProviderThatDoesNotStopNeitherCostsTheSettingsFileNorHoldsTheEnd) {
    GuiSession session;
    ASSERT_TRUE(session.DisplayReady());
    const std::string stopLog = session.Folder() + "/provider-stops";
    session.UseProgram(ORV_EXECUTABLE, {"ORV_TEST_PROVIDER_STOP_SECONDS=600",
                                        "ORV_TEST_PROVIDER_STOP_LOG=" + stopLog});
    const WindowRect main = StartControlWindow(session, "webcam");
    ASSERT_NE(main.id, 0u);
    const auto closed = std::chrono::steady_clock::now();
    session.PressKey(main, "Escape");
    EXPECT_EQ(session.WaitForExit(Millis(20000)), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(20));
    const int64_t saved = ModifiedAt(session.Folder() + "/" + kSettingsFileName);
    ASSERT_GT(saved, 0) << "no settings file";
    int64_t stopBegan = -1;
    std::ifstream(stopLog) >> stopBegan;
    ASSERT_GT(stopBegan, 0) << "the device provider was never stopped";
    EXPECT_LT(saved, stopBegan) << "the settings file waited on the device provider";
}

}  // namespace
}  // namespace orv::test
