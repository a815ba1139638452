// The settings cipher: its DES core against FIPS 46-3 vectors, each of its own conventions, and
// CipherRun's contract.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_cipher.h"

namespace orv {
namespace {

using Block8 = std::array<std::uint8_t, 8>;

// Switches off all three conventions, which leaves plain DES as the base that the tests below
// compare with.
constexpr CipherConventions kStandardDes{false, false, false};

// Reads two digits per byte, so "1334..." starts with 0x13, 0x34. The text needs at least 16
// digits; with fewer, substr or stoul throws.
Block8 FromHex(const std::string& hex) {
    Block8 bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

// The parameter type accepts just arrays of nine characters, so a literal that is not eight
// characters long does not compile. The terminator is left out of the block.
Block8 FromText(const char (&text)[9]) {
    Block8 bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    }
    return bytes;
}

// Makes a fresh cipher for every call, so no key is carried from one check to the next. The key
// has to be set before the block is processed.
Block8 Crypt(CipherConventions conventions, const Block8& key, const Block8& in, bool decipher) {
    BlockCipher cipher(conventions);
    cipher.SetKey(key.data());
    Block8 out{};
    cipher.Block(in.data(), out.data(), decipher);
    return out;
}

// Bit 0 trades places with bit 7, bit 1 with bit 6 and so on, while the bytes keep their order:
// 0x13 becomes 0xC8.
Block8 ReverseBitsOfEachByte(Block8 bytes) {
    for (std::uint8_t& byte : bytes) {
        std::uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed |= static_cast<std::uint8_t>(((byte >> bit) & 1) << (7 - bit));
        }
        byte = reversed;
    }
    return bytes;
}

// Key, plain block and enciphered block, each as 16 hex digits for FromHex.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 46-3 worked example, the classic "Now is t" vector and a known-answer test entry.
constexpr Vector kFipsVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
};

// Runs each vector in both directions, so an error in the order of the round keys for deciphering
// shows up as well.
TEST(SettingsCipher, WithoutItsConventionsIsStandardDes) {
    for (const Vector& v : kFipsVectors) {
        const Block8 key = FromHex(v.key);
        EXPECT_EQ(Crypt(kStandardDes, key, FromHex(v.plain), false), FromHex(v.cipher)) << v.key;
        EXPECT_EQ(Crypt(kStandardDes, key, FromHex(v.cipher), true), FromHex(v.plain)) << v.key;
    }
}

// Reading bits from the other end equals reversing the bits of every byte that goes in or comes
// out. Key, plain block and result must therefore all be reversed for the standard vectors to
// hold.
TEST(SettingsCipher, LeastSignificantBitFirstIsDesOnBitReversedBytes) {
    CipherConventions bitOrderOnly = kStandardDes;
    bitOrderOnly.leastSignificantBitFirst = true;
    for (const Vector& v : kFipsVectors) {
        EXPECT_EQ(Crypt(bitOrderOnly, ReverseBitsOfEachByte(FromHex(v.key)),
                        ReverseBitsOfEachByte(FromHex(v.plain)), false),
                  ReverseBitsOfEachByte(FromHex(v.cipher)))
            << v.key;
    }
}

TEST(SettingsCipher, EveryConventionChangesTheOutputAndStillInverts) {
    const Block8 key = FromHex("133457799BBCDFF1");
    const Block8 plain = FromHex("0123456789ABCDEF");
    const Block8 standard = Crypt(kStandardDes, key, plain, false);
    std::vector<Block8> outputs;
    // The three bits of the mask give every combination of the three flags; mask 5, for example,
    // sets the first and the third.
    for (int mask = 0; mask < 8; ++mask) {
        const CipherConventions conventions{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
        const Block8 enciphered = Crypt(conventions, key, plain, false);
        EXPECT_EQ(Crypt(conventions, key, enciphered, true), plain) << "conventions " << mask;
        // Comparing with all earlier results makes the eight outputs differ pairwise, so no flag
        // is without effect in any combination.
        for (const Block8& earlier : outputs) {
            EXPECT_NE(enciphered, earlier) << "conventions " << mask;
        }
        outputs.push_back(enciphered);
    }
    // Mask 0 has every flag off and must equal plain DES.
    EXPECT_EQ(outputs[0], standard);
}

// Pinned output of the settings cipher: files written by earlier builds must stay readable.
TEST(SettingsCipher, SettingsConventionsKeepTheirOutput) {
    // Default-constructed conventions are the ones used for settings, so a changed default fails
    // here even if enciphering and deciphering still agree with each other.
    EXPECT_EQ(Crypt(CipherConventions(), FromText("12345678"), FromText("Orvanta!"), false),
              FromHex("A74D902863CB3035"));
}

TEST(SettingsCipher, ProgramCipherUsesTheSettingsConventions) {
    const Block8 key = FromText("12345678");
    const Block8 plain = FromText("Orvanta!");
    // The free functions share a key that stays set between calls, so CipherSetKey must come
    // before CipherBlock, and one call serves both blocks below.
    CipherSetKey(key.data());
    Block8 out{};
    CipherBlock(plain.data(), out.data(), false);
    EXPECT_EQ(out, Crypt(CipherConventions(), key, plain, false));
    // Input and output are the same buffer here, so the block must be read completely before it is
    // overwritten.
    CipherBlock(out.data(), out.data(), true);
    EXPECT_EQ(out, plain);
}

// The output buffer comes first and the input second. A call is refused when a pointer is null,
// the length is zero or the key has fewer than eight bytes.
TEST(SettingsCipherRun, RefusesMissingBuffersShortKeysAndZeroLength) {
    const std::string key = "1234567890123456";
    const auto* keyBytes = reinterpret_cast<const std::uint8_t*>(key.data());
    std::vector<std::uint8_t> in(8, 1);
    std::vector<std::uint8_t> out(8, 7);
    EXPECT_FALSE(CipherRun(nullptr, in.data(), 8, keyBytes, 8, false));
    EXPECT_FALSE(CipherRun(out.data(), nullptr, 8, keyBytes, 8, false));
    EXPECT_FALSE(CipherRun(out.data(), in.data(), 8, nullptr, 8, false));
    EXPECT_FALSE(CipherRun(out.data(), in.data(), 8, keyBytes, 7, false));
    EXPECT_FALSE(CipherRun(out.data(), in.data(), 0, keyBytes, 8, false));
    // The buffer was filled with 7, so this shows that a refused call writes nothing.
    EXPECT_EQ(out, std::vector<std::uint8_t>(8, 7));
}

TEST(SettingsCipherRun, ProcessesWholeBlocksUnderTheFirstEightKeyBytes) {
    const std::string key = "1234567890123456";
    const auto* keyBytes = reinterpret_cast<const std::uint8_t*>(key.data());
    std::vector<std::uint8_t> plain(24);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Gives the three blocks different contents, so mixed-up blocks would be noticed. The cast
        // wraps at 256: i = 7 gives 264, stored as 8.
        plain[i] = static_cast<std::uint8_t>(i * 37 + 5);
    }
    const std::uint8_t sentinel = 0xA5;
    std::vector<std::uint8_t> enciphered(24, sentinel);
    // 13 bytes: two whole blocks; the third block is left alone.
    ASSERT_TRUE(CipherRun(enciphered.data(), plain.data(), 13, keyBytes, 16, false));
    // A length of 13 is rounded up to 16, so bytes 16 to 23 must still hold the sentinel.
    EXPECT_EQ(std::vector<std::uint8_t>(enciphered.begin() + 16, enciphered.end()),
              std::vector<std::uint8_t>(8, sentinel));
    for (int block = 0; block < 2; ++block) {
        Block8 in{};
        Block8 out{};
        // The second block is compared with all of plain bytes 8 to 15, though the stated length
        // ends at 13. CipherRun thus reads real input up to the end of the block, and both buffers
        // must reach that far.
        std::copy(plain.begin() + 8 * block, plain.begin() + 8 * block + 8, in.begin());
        std::copy(enciphered.begin() + 8 * block, enciphered.begin() + 8 * block + 8, out.begin());
        // Every block is enciphered on its own, with no chaining to the one before. The key here
        // is just the first eight of the 16 bytes passed in.
        EXPECT_EQ(Crypt(CipherConventions(), FromText("12345678"), in, false), out);
    }

    std::vector<std::uint8_t> inPlace = enciphered;
    // Deciphers in place with a key length of 8 where 16 was used before; getting the plain bytes
    // back shows that the second half of the key has no effect.
    ASSERT_TRUE(CipherRun(inPlace.data(), inPlace.data(), 16, keyBytes, 8, true));
    EXPECT_EQ(std::vector<std::uint8_t>(inPlace.begin(), inPlace.begin() + 16),
              std::vector<std::uint8_t>(plain.begin(), plain.begin() + 16));
}

}  // namespace
}  // namespace orv
