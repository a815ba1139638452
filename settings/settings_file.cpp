/*
 * Turns a settings tree into the bytes of a settings file and back. Encoding renders the tree as
 * text, pads and enciphers it, then puts the header in front; loading checks the header,
 * deciphers, cuts the text at its first NUL and parses it. LoadSettingsFile only gathers the bytes
 * and leaves judging them to LoadSettingsBytes. Loading failures all end in a default-constructed
 * node, so a caller cannot tell them from an empty tree.
 */
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "settings/settings_cipher.h"
#include "settings/settings_key_table.h"

namespace orv {
namespace {

constexpr std::size_t kKeyLength = 8;

std::size_t WholeBlocks(std::size_t length) {
    // Rounds up to a multiple of 8: 10 gives 16, and 16 stays 16.
    return (length + 7) / 8 * 8;
}

void PutInt32(std::uint8_t* out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    // Shifting fixes the byte order whatever the machine's own: 266 is stored as 0A 01 00 00.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

std::int32_t GetInt32(const std::uint8_t* in) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        // Widening to unsigned first keeps a byte of 0x80 or more from being shifted into an int's
        // sign bit.
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    return static_cast<std::int32_t>(bits);
}

bool RunWithTableKey(std::uint8_t* out, const std::uint8_t* in, std::size_t length, int keyIndex,
                     bool decipher) {
    const std::string key = SettingsKey(keyIndex);
    // The key string is a local copy that outlives the call. An index outside the table gives an
    // empty key, which CipherRun refuses for its length.
    return CipherRun(out, in, length, reinterpret_cast<const std::uint8_t*>(key.data()),
                     std::min(key.size(), kKeyLength), decipher);
}

}  // namespace

bool EncodeSettingsFile(const SettingsNode& root, int keyIndex, std::vector<std::uint8_t>& file) {
    file.clear();
    const std::string text = SettingsText(root);
    if (keyIndex < 0 || keyIndex >= kSettingsKeyCount || text.size() > kSettingsTextLimit ||
        !SettingsTextReadsBack(root)) {
        return false;
    }
    // A 5-byte text gives a stored length of 15 and a 16-byte buffer.
    const std::size_t storedLength = text.size() + kSettingsLengthExtra;
    // The text buffer: the text, its NUL, then zero bytes up to whole blocks.
    std::vector<std::uint8_t> plain(WholeBlocks(storedLength), 0);
    std::copy(text.begin(), text.end(), plain.begin());
    std::vector<std::uint8_t> cipher(plain.size(), 0);
    if (!RunWithTableKey(cipher.data(), plain.data(), storedLength, keyIndex, false)) {
        return false;
    }

    file.resize(kSettingsHeaderSize + storedLength);
    PutInt32(file.data(), static_cast<std::int32_t>(storedLength));
    PutInt32(file.data() + 4, keyIndex);
    // Up to 7 bytes of the last cipher block are dropped, so that block will not decipher
    // properly. It starts at least 3 bytes past the text's end, so the text and its NUL lie in
    // whole blocks.
    std::memcpy(file.data() + kSettingsHeaderSize, cipher.data(), storedLength);
    return true;
}

SettingsNode LoadSettingsBytes(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kSettingsHeaderSize) {
        return SettingsNode();
    }
    const std::int32_t storedLength = GetInt32(data);
    const std::int32_t keyIndex = GetInt32(data + 4);
    const std::size_t present = size - kSettingsHeaderSize;
    // The bounds are tested before the buffer is allocated, so a damaged length cannot ask for
    // more than kSettingsBufferSize.
    if (storedLength <= 0 || static_cast<std::size_t>(storedLength) > kSettingsBufferSize ||
        static_cast<std::size_t>(storedLength) > present || keyIndex < 0 ||
        keyIndex >= kSettingsKeyCount) {
        return SettingsNode();
    }
    const auto length = static_cast<std::size_t>(storedLength);
    // An incomplete last block is deciphered with zero bytes in place of the missing ones.
    std::vector<std::uint8_t> text(WholeBlocks(length), 0);
    std::memcpy(text.data(), data + kSettingsHeaderSize, length);
    // The result can be ignored: the length and key index were checked above, and table keys have
    // 16 characters.
    RunWithTableKey(text.data(), text.data(), length, keyIndex, true);
    const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
    if (end == text.end()) {
        return SettingsNode();
    }
    return ParseSettingsText(std::string_view(reinterpret_cast<const char*>(text.data()),
                                              static_cast<std::size_t>(end - text.begin())));
}

SettingsNode LoadSettingsFile(const std::string& fileName) {
    // Opening never waits (a FIFO or a device would block a plain open), and only a regular
    // file is read; anything else counts as no file.
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return SettingsNode();
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return SettingsNode();
    }
    // No file that loads is longer than its header and a full text buffer.
    std::vector<std::uint8_t> bytes(kSettingsHeaderSize + kSettingsBufferSize);
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // An error counts as the end of the file; if bytes are then missing, the stored length
        // exceeds what is present and the load is refused.
        if (got <= 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    return LoadSettingsBytes(bytes.data(), size);
}

}  // namespace orv
