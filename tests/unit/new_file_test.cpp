/*
 * Tests making numbered files in a folder without replacing what is there. NumberedFileName turns
 * a path and a number into a candidate name, and CreateNewFile takes the first candidate that is
 * free and returns it, or nothing when it cannot make one. The tests go from the pure naming rule
 * to real files on disk, then to the length limit and a missing folder, and last to several
 * threads asking for one name at once. Tests that touch the disk work in a subfolder of their own,
 * so files made by one do not change the numbers seen by another.
 */
#include "platform/desktop/new_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Number 1 means the plain name, so suffixes start at (2). A dot counts as the start of an
// extension only after the last separator, slash or backslash: in "a\\b.c\\clip" the dot belongs
// to the folder, and (3) goes at the very end.
TEST(NewFileTest, TheNumberGoesBeforeTheExtension) {
    struct Case {
        const char* path;
        int n;
        const char* expected;
    };
    for (const Case& c :
         {Case{"images\\2011-3-7-9-5-2.jpg", 1, "images\\2011-3-7-9-5-2.jpg"},
          Case{"images\\2011-3-7-9-5-2.jpg", 2, "images\\2011-3-7-9-5-2 (2).jpg"},
          Case{"/v.d/clip.avi", 13, "/v.d/clip (13).avi"}, Case{"/v.d/clip", 2, "/v.d/clip (2)"},
          Case{"a\\b.c\\clip", 3, "a\\b.c\\clip (3)"}}) {
        EXPECT_EQ(desktop::NumberedFileName(c.path, c.n), c.expected) << c.path << " " << c.n;
    }
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string, which would fail the comparisons below.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NewFileTest, AnExistingFileIsKeptAndTheNextFreeNumberTaken) {
    const std::string folder = test::MakeSubfolder("new-file-existing");
    std::ofstream(folder + "/shot.jpg") << "first";
    std::ofstream(folder + "/shot (2).jpg") << "second";
    // The program's own folder text, with its backslash separator.
    std::optional<std::string> made = desktop::CreateNewFile(folder + "\\shot.jpg", 259);
    ASSERT_TRUE(made);
    // The returned name keeps the backslash it was asked with, while the checks on disk use a
    // slash; both must lead to the same file.
    EXPECT_EQ(*made, folder + "\\shot (3).jpg");
    EXPECT_TRUE(fs::exists(folder + "/shot (3).jpg"));
    EXPECT_EQ(Contents(folder + "/shot.jpg"), "first");
    EXPECT_EQ(Contents(folder + "/shot (2).jpg"), "second");
    EXPECT_TRUE(desktop::RemoveFile(*made));
    EXPECT_FALSE(fs::exists(folder + "/shot (3).jpg"));
}

TEST(NewFileTest, NoFileWhenTheNameDoesNotFitOrTheFolderIsMissing) {
    const std::string folder = test::MakeSubfolder("new-file-limits");
    const std::string path = folder + "/clip.avi";
    std::ofstream(path) << "taken";
    // The first name fits exactly; the numbered one would be 4 characters longer.
    EXPECT_FALSE(desktop::CreateNewFile(path, path.size() + 3));
    // The limit is inclusive and counts characters of the whole path, so the numbered name fits at
    // exactly size + 4.
    EXPECT_TRUE(desktop::CreateNewFile(path, path.size() + 4));
    EXPECT_FALSE(desktop::CreateNewFile(folder + "/missing/clip.avi", 259));
    // A failed call must not create the missing folder as a side effect.
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

TEST(NewFileTest, CallersRacingForOneNameEachGetTheirOwnFile) {
    const std::string folder = test::MakeSubfolder("new-file-race");
    constexpr int kThreads = 8;
    constexpr int kFilesEach = 25;
    // Sized before the threads start and not resized after, so each thread can append to its own
    // inner list without a lock.
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is copied because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFilesEach; ++i) {
                std::optional<std::string> file =
                    desktop::CreateNewFile(folder + "/2026-1-1-0-0-0.avi", 259);
                made[t].push_back(file.value_or(""));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> names;
    for (const auto& list : made) {
        for (const std::string& name : list) {
            EXPECT_FALSE(name.empty());
            names.insert(name);
        }
    }
    // 8 threads times 25 files make 200 names; one name handed out twice would shrink the set.
    EXPECT_EQ(names.size(), size_t{kThreads * kFilesEach});
    EXPECT_EQ(names.count(folder + "/2026-1-1-0-0-0.avi"), 1u);
    // Numbers taken without gaps run from the plain name through (2) up to (200) for 200 files.
    EXPECT_EQ(names.count(folder + "/2026-1-1-0-0-0 (200).avi"), 1u);
}

}  // namespace
}  // namespace orv
