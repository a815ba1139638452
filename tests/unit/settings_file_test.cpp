// The settings file: layout, key halves, round trips, damaged files and failed saves.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_cipher.h"
#include "settings/settings_file.h"
#include "settings/settings_key_table.h"
#include "settings/settings_save.h"
#include "tests/support/test_env.h"
#include "tests/unit/settings_test_tree.h"

namespace orv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::DescribeTree;

// A file that cannot be opened gives an empty vector, just as an empty file does.
// istreambuf_iterator hands over white-space bytes too; istream_iterator would skip them and shift
// the offsets the tests rely on.
Bytes ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncation matters because damaged.orvc is rewritten for each case: a short case must not keep
// the tail of a longer one. The stream's destructor flushes and closes, so a load straight after
// the call finds the bytes on disk.
void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Reads little-endian whatever the host's byte order: 56 00 00 00 gives 86 and four FF bytes give
// -1. The bytes are gathered unsigned so that the top one can be shifted into the highest bit.
// at() throws when fewer than offset + 4 bytes are present, so a short file fails the test instead
// of being read past its end.
std::int32_t Int32At(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

// The inverse of Int32At: -1 becomes four FF bytes. It overwrites bytes that must already be
// there, since at() throws and does not grow the vector.
void PutInt32At(Bytes& bytes, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
}

// ImagePath comes first and VideoPath second, both at depth 1. Tests index children by this order,
// and a node added afterwards lands at children[2].
SettingsNode Folders(const std::string& photo, const std::string& video) {
    SettingsNode root;
    SetByPath(root, "ImagePath", photo);
    SetByPath(root, "VideoPath", video);
    return root;
}

// The deciphered blocks of a file, with zero bytes in place of an incomplete last block's.
Bytes Decipher(const Bytes& file) {
    // The stored length counts the enciphered bytes after the 8-byte header. It is used as a size
    // unchecked, so this helper suits files that a successful save or encode produced.
    const auto storedLength = static_cast<std::size_t>(Int32At(file, 0));
    Bytes text(file.begin() + 8, file.end());
    // Rounds up to whole 8-byte blocks: 86 stored bytes become 88, and 60 become 64.
    text.resize((storedLength + 7) / 8 * 8, 0);
    const std::string key = SettingsKey(Int32At(file, 4));
    // Input and output are the same buffer, so the text is deciphered in place. The last argument
    // picks the direction: true deciphers, and false enciphers, as DamagedFilesLoadAsEmptyRoot
    // does to build its own ciphertext.
    CipherRun(text.data(), text.data(), storedLength,
              reinterpret_cast<const std::uint8_t*>(key.data()), 8, true);
    return text;
}

// Records the boxes SaveSettingsFile shows instead of showing them.
std::vector<std::pair<std::string, std::string>> shownMessages;

// Installed as a plain function pointer, so it can carry no state of its own and stores into the
// shared shownMessages.
void RecordMessage(const std::string& text, const std::string& caption) {
    shownMessages.emplace_back(text, caption);
}

// Each test starts with an empty message list and the recorder installed. TearDown sets the
// function back to nullptr, so the recorder does not stay in place for other tests of the same
// process.
class SettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        shownMessages.clear();
        SetSettingsMessageFunction(&RecordMessage);
    }
    void TearDown() override { SetSettingsMessageFunction(nullptr); }

    static void ExpectOneCfgErrorBox() {
        // The assertion guards the indexing below. It leaves this helper alone, not the calling
        // test, which runs on with the failure recorded.
        ASSERT_EQ(shownMessages.size(), 1u);
        EXPECT_EQ(shownMessages[0].first, "不能打开需要写入的文件！");
        EXPECT_EQ(shownMessages[0].second, "CfgError");
    }
};

TEST(SettingsKeyTable, HoldsDistinctSixteenDigitKeys) {
    std::set<std::string> keys;
    for (int i = 0; i < kSettingsKeyCount; ++i) {
        const std::string key = SettingsKey(i);
        EXPECT_EQ(key.size(), 16u) << i;
        EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << i;
        keys.insert(key);
    }
    // A set drops duplicates, so 256 remaining entries prove at once that the keys differ and that
    // the table has its full count.
    EXPECT_EQ(keys.size(), 256u);
    // The indexes just outside both ends give an empty key, not a read beyond the table.
    EXPECT_EQ(SettingsKey(-1), "");
    EXPECT_EQ(SettingsKey(256), "");
}

// A nine-letter name with a value of n bytes takes 12 + (n + 3) + 13 bytes. Ten-byte folders
// therefore give 38 each, 76 together, and the file is 8 + 76 + 10 = 94 bytes. Empty folders drop
// the value line: 25 each, 50 together, 68 in the file.
TEST_F(SettingsFile, FoldersGiveTheDocumentedLayout) {
    const struct {
        SettingsNode root;
        std::size_t textLength;
        std::size_t fileSize;
    } cases[] = {{Folders("C:\\photos\\", "D:\\videos\\"), 76, 94}, {Folders("", ""), 50, 68}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SaveSettingsFile("sav.orvc", c.root, true));
        const Bytes file = ReadFile("sav.orvc");
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(Int32At(file, 0), static_cast<std::int32_t>(c.textLength + 10));
        EXPECT_GE(Int32At(file, 4), 0);
        EXPECT_LE(Int32At(file, 4), 127);

        const Bytes text = Decipher(file);
        const std::string expected = SettingsText(c.root);
        EXPECT_EQ(std::string(text.begin(), text.begin() + c.textLength), expected);
        // The text and its NUL lie in whole blocks; zero bytes follow up to the block end.
        const std::size_t wholeBlocks = (c.textLength + 10) / 8 * 8;
        // With 76 text bytes wholeBlocks is 86 / 8 * 8 = 80, so bytes 76 to 79 must be zero; with
        // 50 it is 56, so bytes 50 to 55. What follows belongs to the incomplete last block and is
        // not compared.
        EXPECT_EQ(Bytes(text.begin() + c.textLength, text.begin() + wholeBlocks),
                  Bytes(wholeBlocks - c.textLength, 0));

        EXPECT_EQ(DescribeTree(LoadSettingsFile("sav.orvc")), DescribeTree(c.root));
    }
    // Both cases save under one name, so the file now holds the second one. The literal pins the
    // result without relying on c.root.
    EXPECT_EQ(DescribeTree(LoadSettingsFile("sav.orvc")), "Root:0(ImagePath:1,VideoPath:1)");
    Bytes first;
    ASSERT_TRUE(EncodeSettingsFile(Folders("C:\\photos\\", "D:\\videos\\"), 0, first));
    // 0x56 is 86, the 76 text bytes plus 10. Spelling the bytes out checks their order
    // independently of Int32At.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0x56, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(shownMessages.empty());
}

// True must give an index from 0 to 127, false one from 128 to 255; which index within the half is
// left open. Loading takes no such flag, because the index is read from the header.
TEST_F(SettingsFile, KeyHalfChoosesTheKeyIndexAndBothLoadAlike) {
    const SettingsNode root = Folders("/home/me/Pictures/", "videos\\");
    for (const bool lowKeyHalf : {true, false}) {
        ASSERT_TRUE(SaveSettingsFile("halves.orvc", root, lowKeyHalf));
        const std::int32_t keyIndex = Int32At(ReadFile("halves.orvc"), 4);
        EXPECT_GE(keyIndex, lowKeyHalf ? 0 : 128);
        EXPECT_LE(keyIndex, lowKeyHalf ? 127 : 255);
        EXPECT_EQ(DescribeTree(LoadSettingsFile("halves.orvc")), DescribeTree(root));
    }
}

// Encoding to memory lets all 256 keys be tried without touching the disk. The values cover the
// hard cases: markup characters inside a value, an empty value, and one of exactly
// kSettingsTokenLimit bytes.
TEST_F(SettingsFile, EveryKeyRoundTripsDeepTrees) {
    SettingsNode root = Folders("C:\\a b\\", "");
    SetByPath(root, "Deep/er/still", "x<y>[z");
    SetByPath(root, "Deep/other", std::string(kSettingsTokenLimit, 'v'));
    for (int keyIndex = 0; keyIndex < kSettingsKeyCount; ++keyIndex) {
        Bytes file;
        ASSERT_TRUE(EncodeSettingsFile(root, keyIndex, file));
        const SettingsNode loaded = LoadSettingsBytes(file.data(), file.size());
        ASSERT_EQ(DescribeTree(loaded), DescribeTree(root)) << keyIndex;
        // DescribeTree leaves paths out, so one is checked here. The indexes lead to Deep, the
        // third child of the root, then to er and to still.
        EXPECT_EQ(loaded.children[2].children[0].children[0].path, "Deep/er/still");
    }
    // A fresh vector, so that its emptiness after both refusals shows that nothing was written to
    // it.
    Bytes file;
    EXPECT_FALSE(EncodeSettingsFile(root, -1, file));
    EXPECT_FALSE(EncodeSettingsFile(root, 256, file));
    EXPECT_TRUE(file.empty());
}

// The bare root is also what a damaged file gives, so a caller cannot tell the two apart from the
// tree.
TEST_F(SettingsFile, MissingFileLoadsAsEmptyRoot) {
    EXPECT_EQ(DescribeTree(LoadSettingsFile("no-such-file.orvc")), "Root:0");
}

// Loads name on another thread; nullopt when that has not ended within 10 s. A load that
// hangs in opening a FIFO is then released by opening the FIFO's other end.
std::optional<std::string> LoadWithin10Seconds(const std::string& name) {
    // The load needs its own thread because an open that blocks cannot be timed from the thread it
    // blocks. The lambda holds a copy of the name.
    std::future<std::string> loaded =
        std::async(std::launch::async, [name] { return DescribeTree(LoadSettingsFile(name)); });
    if (loaded.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        return loaded.get();
    }
    // O_NONBLOCK keeps this open from waiting in turn; with no reader it returns -1 and the close
    // merely fails. Without the release the test would hang, since a future from std::async waits
    // for its thread when destroyed.
    close(open(name.c_str(), O_WRONLY | O_NONBLOCK));  // the reader then sees the end at once
    loaded.wait();
    return std::nullopt;
}

// Only a regular file is read, and opening never waits: anything else named sav.orvc counts
// as no file. A link to a regular file is read through.
TEST_F(SettingsFile, OnlyARegularFileIsReadAndNothingIsWaitedFor) {
    const std::string folder = test::MakeSubfolder("special-files");
    ASSERT_TRUE(SaveSettingsFile(folder + "/regular.orvc", Folders("p/", "v/"), true));
    // Nobody opens this FIFO for writing, so an ordinary blocking open for reading would wait
    // forever.
    ASSERT_EQ(mkfifo((folder + "/fifo.orvc").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder + "/folder.orvc").c_str(), 0700), 0);
    // Reading /dev/zero never reaches an end, so a loader that read until end of file would not
    // return.
    ASSERT_EQ(symlink("/dev/zero", (folder + "/device.orvc").c_str()), 0);
    // A relative link target is resolved from the link's own folder, hence the bare file name.
    ASSERT_EQ(symlink("regular.orvc", (folder + "/link.orvc").c_str()), 0);
    const std::string folders = "Root:0(ImagePath:1[p/],VideoPath:1[v/])";
    const struct {
        const char* name;
        std::string tree;
    } cases[] = {{"fifo.orvc", "Root:0"},
                 {"folder.orvc", "Root:0"},
                 {"device.orvc", "Root:0"},
                 {"link.orvc", folders},
                 {"regular.orvc", folders}};
    for (const auto& c : cases) {
        EXPECT_EQ(LoadWithin10Seconds(folder + "/" + c.name), std::optional<std::string>(c.tree))
            << c.name;
    }
}

TEST_F(SettingsFile, DamagedFilesLoadAsEmptyRoot) {
    Bytes valid;
    ASSERT_TRUE(EncodeSettingsFile(Folders("p", "v"), 3, valid));
    // Copies the valid file and replaces just its 8 header bytes. The ciphertext stays intact, so
    // such a case can be refused for its header alone.
    const auto withHeader = [&valid](std::int32_t storedLength, std::int32_t keyIndex) {
        Bytes bytes = valid;
        PutInt32At(bytes, 0, storedLength);
        PutInt32At(bytes, 4, keyIndex);
        return bytes;
    };
    // The text for "p" and "v" is 58 bytes, so this is 68 and the file is 76 bytes long. A header
    // saying 69 asks for one byte more than is there.
    const std::int32_t storedLength = Int32At(valid, 0);
    // Sixteen enciphered bytes that decipher to no NUL at all.
    Bytes noNul(24, 0);
    // The key index at offset 4 stays 0, which matches the key the letters are enciphered with
    // below.
    PutInt32At(noNul, 0, 16);
    const Bytes letters(16, 'a');
    const std::string key = SettingsKey(0);
    CipherRun(noNul.data() + 8, letters.data(), 16,
              reinterpret_cast<const std::uint8_t*>(key.data()), 8, false);
    // A stored length of exactly kSettingsBufferSize is legal, as the longest saved text reaches
    // it. The length check therefore cannot catch this case, and the deciphered letters fill the
    // buffer with no NUL to stop at.
    Bytes fullNoNul(8 + kSettingsBufferSize, 0);
    PutInt32At(fullNoNul, 0, static_cast<std::int32_t>(kSettingsBufferSize));
    const Bytes fullOfLetters(kSettingsBufferSize, 'a');
    CipherRun(fullNoNul.data() + 8, fullOfLetters.data(), kSettingsBufferSize,
              reinterpret_cast<const std::uint8_t*>(key.data()), 8, false);

    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty file", {}},
        {"seven bytes", Bytes(valid.begin(), valid.begin() + 7)},
        {"header alone, storedLength 0", Bytes{0, 0, 0, 0, 5, 0, 0, 0}},
        {"storedLength -1", withHeader(-1, 3)},
        {"storedLength most negative", withHeader(INT32_MIN, 3)},
        {"storedLength above 1 MiB",
         withHeader(static_cast<std::int32_t>(kSettingsBufferSize) + 1, 3)},
        {"storedLength largest", withHeader(INT32_MAX, 3)},
        {"storedLength above the bytes present", withHeader(storedLength + 1, 3)},
        {"ciphertext cut short", Bytes(valid.begin(), valid.end() - 1)},
        {"keyIndex -1", withHeader(storedLength, -1)},
        {"keyIndex 256", withHeader(storedLength, 256)},
        {"no NUL deciphered", noNul},
        {"1 MiB deciphered without NUL", fullNoNul},
    };
    for (const auto& c : cases) {
        WriteFile("damaged.orvc", c.bytes);
        // The same bytes go through the file and the memory entry points, which must refuse them
        // alike.
        EXPECT_EQ(DescribeTree(LoadSettingsFile("damaged.orvc")), "Root:0") << c.what;
        EXPECT_EQ(DescribeTree(LoadSettingsBytes(c.bytes.data(), c.bytes.size())), "Root:0")
            << c.what;
    }

    // Bytes beyond the stored length are ignored: a file that is too long still loads, while one
    // cut short by a byte does not.
    Bytes trailing = valid;
    trailing.push_back(0x42);
    WriteFile("trailing.orvc", trailing);
    EXPECT_EQ(DescribeTree(LoadSettingsFile("trailing.orvc")),
              "Root:0(ImagePath:1[p],VideoPath:1[v])");
}

// Root with children whose text is exactly length bytes long: each child "A" with a value of
// n bytes writes "<A>\n[" value "]\n</A>\n", n + 12 bytes.
SettingsNode TreeWithTextLength(std::size_t length) {
    SettingsNode child;
    child.name = "A";
    // Set by hand because push_back bypasses SetByPath. Depth 1 is written without tabs; a deeper
    // value would add tabs and upset the byte count.
    child.depth = 1;
    SettingsNode root;
    std::size_t written = 0;
    // Many small values are needed because one value may hold at most kSettingsTokenLimit bytes.
    // The condition keeps 12 bytes back for the last child's tags. For length 1000 one child of
    // 512 is added, then 512 + 524 exceeds 1000 and the last value gets 1000 - 512 - 12 = 476
    // bytes.
    while (written + 512 + 12 <= length) {
        child.value = std::string(500, 'v');
        root.children.push_back(child);
        written += 512;
    }
    child.value = std::string(length - written - 12, 'w');
    root.children.push_back(child);
    return root;
}

TEST_F(SettingsFile, LongestTextFillsTheBufferAndOneByteMoreIsRefused) {
    const SettingsNode longest = TreeWithTextLength(kSettingsTextLimit);
    ASSERT_EQ(SettingsText(longest).size(), kSettingsTextLimit);
    ASSERT_TRUE(SaveSettingsFile("long.orvc", longest, true));
    // The stored length is the text plus 10, so kSettingsTextLimit lies 10 bytes below the buffer
    // size and this text fills the buffer exactly.
    EXPECT_EQ(ReadFile("long.orvc").size(), 8 + kSettingsBufferSize);
    EXPECT_EQ(DescribeTree(LoadSettingsFile("long.orvc")), DescribeTree(longest));
    EXPECT_TRUE(shownMessages.empty());

    const SettingsNode tooLong = TreeWithTextLength(kSettingsTextLimit + 1);
    ASSERT_EQ(SettingsText(tooLong).size(), kSettingsTextLimit + 1);
    // An older file is saved first, so that the refusal can be shown to leave its bytes untouched.
    ASSERT_TRUE(SaveSettingsFile("kept.orvc", Folders("old", "old"), true));
    const Bytes before = ReadFile("kept.orvc");
    EXPECT_FALSE(SaveSettingsFile("kept.orvc", tooLong, true));
    EXPECT_EQ(ReadFile("kept.orvc"), before);
    ExpectOneCfgErrorBox();
}

TEST_F(SettingsFile, TreeThatWouldNotReadBackIsRefusedAndOldFileKept) {
    ASSERT_TRUE(SaveSettingsFile("sav.orvc", Folders("old/", "older/"), true));
    const Bytes before = ReadFile("sav.orvc");
    // A value ends at its first "]", so this folder would load as "/home/me/a". The save must
    // refuse the tree before it replaces the old file.
    EXPECT_FALSE(SaveSettingsFile("sav.orvc", Folders("/home/me/a]b/", "videos/"), true));
    EXPECT_EQ(ReadFile("sav.orvc"), before);
    ExpectOneCfgErrorBox();
    EXPECT_EQ(DescribeTree(LoadSettingsFile("sav.orvc")),
              "Root:0(ImagePath:1[old/],VideoPath:1[older/])");
}

TEST_F(SettingsFile, FileThatCannotBeCreatedIsReported) {
    const std::string folder = test::MakeSubfolder("not-a-folder-parent");
    WriteFile(folder + "/plain-file", Bytes{1});
    // Three ways to fail: the name is itself a folder, the path runs through a plain file, and the
    // parent folder does not exist.
    const std::string names[] = {folder, folder + "/plain-file/sav.orvc",
                                 folder + "/missing/sav.orvc"};
    for (const std::string& name : names) {
        // SetUp clears the list once per test, but the helper expects exactly one box for each
        // name.
        shownMessages.clear();
        EXPECT_FALSE(SaveSettingsFile(name, Folders("a", "b"), true)) << name;
        ExpectOneCfgErrorBox();
    }
}

mode_t PermissionBits(const std::string& name) {
    struct stat status {};
    stat(name.c_str(), &status);
    // The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
    // links, so the bits are those of the file a link leads to.
    return status.st_mode & 07777;
}

bool IsLink(const std::string& name) {
    struct stat status {};
    // lstat looks at the name itself, where stat would report on the link's target. A missing name
    // counts as no link.
    return lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The save replaces the file sav.orvc names, keeps its permission bits and leaves a link named
// sav.orvc in place, leading to the new file.
TEST_F(SettingsFile, SaveKeepsPermissionsAndReplacesTheFileALinkLeadsTo) {
    const std::string folder = test::MakeSubfolder("replaced");
    const struct {
        const char* saved;     // the name the save is given
        const char* replaced;  // the file that must hold the new folders
        mode_t mode;
    } cases[] = {{"plain.orvc", "plain.orvc", 0600}, {"link.orvc", "real.orvc", 0640}};
    // The link may be made before its target exists. The first save of the second case creates
    // real.orvc.
    ASSERT_EQ(symlink("real.orvc", (folder + "/link.orvc").c_str()), 0);
    for (const auto& c : cases) {
        const std::string saved = folder + "/" + c.saved;
        const std::string replaced = folder + "/" + c.replaced;
        ASSERT_TRUE(SaveSettingsFile(replaced, Folders("old/", "old/"), true));
        // Set between the two saves and free of the umask, so the mode found afterwards must have
        // been carried over by the second save.
        ASSERT_EQ(chmod(replaced.c_str(), c.mode), 0);
        ASSERT_TRUE(SaveSettingsFile(saved, Folders("new/", "new/"), true)) << c.saved;
        EXPECT_EQ(DescribeTree(LoadSettingsFile(replaced)),
                  "Root:0(ImagePath:1[new/],VideoPath:1[new/])")
            << c.saved;
        EXPECT_EQ(PermissionBits(replaced), c.mode) << c.saved;
        EXPECT_EQ(access((replaced + ".part").c_str(), F_OK), -1) << c.saved;
    }
    EXPECT_TRUE(IsLink(folder + "/link.orvc"));
    EXPECT_TRUE(shownMessages.empty());
}

// The file written before the rename is made anew: a link (or any file) that already has its
// name is never written through.
TEST_F(SettingsFile, SaveNeverWritesThroughALinkNamedLikeItsTemporaryFile) {
    const std::string folder = test::MakeSubfolder("planted-link");
    const std::string victim = folder + "/victim";
    WriteFile(victim, Bytes{'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/sav.orvc.part").c_str()), 0);
    ASSERT_TRUE(SaveSettingsFile(folder + "/sav.orvc", Folders("a/", "b/"), true));
    EXPECT_EQ(ReadFile(victim), (Bytes{'k', 'e', 'e', 'p'}));
    // Renaming the planted link into place would have left a link here.
    EXPECT_FALSE(IsLink(folder + "/sav.orvc"));
    EXPECT_EQ(DescribeTree(LoadSettingsFile(folder + "/sav.orvc")),
              "Root:0(ImagePath:1[a/],VideoPath:1[b/])");
    EXPECT_EQ(access((folder + "/sav.orvc.part").c_str(), F_OK), -1);
    EXPECT_TRUE(shownMessages.empty());
}

// Tries a save into folder: 1 when it succeeded, 0 when it failed with one CfgError box.
int TrySave(const std::string& folder) {
    shownMessages.clear();
    if (SaveSettingsFile(folder + "/sav.orvc", Folders("a", "b"), true)) {
        return 1;
    }
    // The third result, 2, means a failure without exactly one such box. Results stay single
    // digits because the caller packs two of them into one exit code.
    return shownMessages.size() == 1 && shownMessages[0].second == "CfgError" ? 0 : 2;
}

// Root may write into read-only folders, so as root the saves run in a child process as the
// user "nobody", which may enter the run folder but not write into it.
std::pair<int, int> TrySavesAsOrdinaryUser(const std::string& writable,
                                           const std::string& readOnly) {
    if (geteuid() != 0) {
        return {TrySave(writable), TrySave(readOnly)};
    }
    const std::string& runFolder = test::RunFolder();
    struct stat runFolderStat {};
    stat(runFolder.c_str(), &runFolderStat);
    // 0711 lets the other user pass through the run folder to the two subfolders. The old mode is
    // put back once the child has ended.
    chmod(runFolder.c_str(), 0711);
    chmod(writable.c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(99);
        }
        // A writable success and a read-only failure give 1 * 10 + 0 = 10. _exit ends the child
        // without running the test program's exit handlers or flushing its copied buffers.
        _exit(TrySave(writable) * 10 + TrySave(readOnly));
    }
    int status = 0;
    // The test for child > 0 comes first because after a failed fork waitpid(-1) would wait for
    // any child.
    const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
    chmod(runFolder.c_str(), runFolderStat.st_mode & 07777);
    // 99 splits into 9 and 9, which TrySave never returns, so a child that failed to run cannot
    // pass for a result.
    const int code = ended ? WEXITSTATUS(status) : 99;
    return {code / 10, code % 10};
}

TEST_F(SettingsFile, ReadOnlyFolderMakesTheSaveFail) {
    const std::string writable = test::MakeSubfolder("writable");
    const std::string readOnly = test::MakeSubfolder("read-only");
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    const auto [writableResult, readOnlyResult] = TrySavesAsOrdinaryUser(writable, readOnly);
    // The control: if the user could not save anywhere, the failure in the read-only folder would
    // prove nothing.
    EXPECT_EQ(writableResult, 1) << "the same user saves into a writable folder";
    EXPECT_EQ(readOnlyResult, 0) << "the save into the read-only folder fails with the box";
    EXPECT_EQ(access((readOnly + "/sav.orvc").c_str(), F_OK), -1);
    chmod(readOnly.c_str(), 0755);
}

// A write that fails half way (here: a file size limit of 20 bytes, as a full disk would) is
// reported, and the file saved before stays whole. The limit applies to a child process only.
TEST_F(SettingsFile, FailedWriteIsReportedAndKeepsThePreviousFile) {
    const std::string folder = test::MakeSubfolder("size-limit");
    const std::string name = folder + "/sav.orvc";
    ASSERT_TRUE(SaveSettingsFile(name, Folders("kept/", "kept too/"), true));
    const pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ kills the process at the size limit. Ignored, it lets the write
        // return an error that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{20, 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        shownMessages.clear();
        const bool saved = SaveSettingsFile(name, Folders("new/", "new too/"), true);
        // The child records into its own copy of shownMessages, which the parent cannot see, so
        // the verdict travels in the exit code.
        _exit(!saved && shownMessages.size() == 1 && shownMessages[0].second == "CfgError" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write is reported with one CfgError box";
    const SettingsNode loaded = LoadSettingsFile(name);
    ASSERT_EQ(loaded.children.size(), 2u);
    EXPECT_EQ(loaded.children[0].value, "kept/");
    EXPECT_EQ(loaded.children[1].value, "kept too/");
    EXPECT_EQ(access((name + ".part").c_str(), F_OK), -1);
}

}  // namespace
}  // namespace orv
