#include "settings/settings_cipher.h"

#include <utility>

namespace orv {
namespace {

// The tables of FIPS 46-3; entries are 1-based bit numbers.
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t kFinalPermutation[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

constexpr std::uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                           26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                           3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::uint8_t kLeftShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

using Bits64 = std::array<std::uint8_t, 64>;

// Bit position (0 = least significant) of FIPS bit n (0-based here) within its byte.
int BitInByte(int n, bool leastSignificantBitFirst) {
    return leastSignificantBitFirst ? n % 8 : 7 - n % 8;
}

Bits64 Unpack(const std::uint8_t bytes[8], bool leastSignificantBitFirst) {
    Bits64 bits{};
    for (int n = 0; n < 64; ++n) {
        bits[n] = (bytes[n / 8] >> BitInByte(n, leastSignificantBitFirst)) & 1;
    }
    return bits;
}

void Pack(const Bits64& bits, std::uint8_t bytes[8], bool leastSignificantBitFirst) {
    for (int i = 0; i < 8; ++i) {
        bytes[i] = 0;
    }
    for (int n = 0; n < 64; ++n) {
        bytes[n / 8] |=
            static_cast<std::uint8_t>(bits[n] << BitInByte(n, leastSignificantBitFirst));
    }
}

// out[i] = in[table[i] - 1] for a table of N 1-based bit numbers.
template <std::size_t N, typename In>
std::array<std::uint8_t, N> Permute(const In& in, const std::uint8_t (&table)[N]) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = in[table[i] - 1];
    }
    return out;
}

template <std::size_t N>
void RotateLeft(std::uint8_t* bits, int count) {
    for (int step = 0; step < count; ++step) {
        const std::uint8_t first = bits[0];
        for (std::size_t i = 0; i + 1 < N; ++i) {
            bits[i] = bits[i + 1];
        }
        bits[N - 1] = first;
    }
}

BlockCipher& ProgramCipher() {
    static BlockCipher cipher;
    return cipher;
}

}  // namespace

BlockCipher::BlockCipher(CipherConventions conventions) noexcept : conventions_(conventions) {}

void BlockCipher::SetKey(const std::uint8_t key[8]) noexcept {
    std::array<std::uint8_t, 56> cd =
        Permute(Unpack(key, conventions_.leastSignificantBitFirst), kPermutedChoice1);
    for (int round = 0; round < 16; ++round) {
        RotateLeft<28>(cd.data(), kLeftShifts[round]);
        RotateLeft<28>(cd.data() + 28, kLeftShifts[round]);
        subkeys_[round] = Permute(cd, kPermutedChoice2);
    }
}

BlockCipher::Bits32 BlockCipher::Feistel(const Bits32& half, int round) const noexcept {
    std::array<std::uint8_t, 48> mixed = Permute(half, kExpansion);
    for (int i = 0; i < 48; ++i) {
        mixed[i] ^= subkeys_[round][i];
    }
    Bits32 substituted{};
    for (int box = 0; box < 8; ++box) {
        const std::uint8_t* group = mixed.data() + 6 * box;
        const int row = group[0] << 1 | group[5];
        const int column = group[1] << 3 | group[2] << 2 | group[3] << 1 | group[4];
        const int entry = kSBoxes[box][row][column];
        for (int bit = 0; bit < 4; ++bit) {
            const int shift = conventions_.sboxLeastSignificantBitFirst ? bit : 3 - bit;
            substituted[4 * box + bit] = (entry >> shift) & 1;
        }
    }
    return Permute(substituted, kPermutation);
}

void BlockCipher::Block(const std::uint8_t in[8], std::uint8_t out[8],
                        bool decipher) const noexcept {
    const bool lsbFirst = conventions_.leastSignificantBitFirst;
    const Bits64 permuted = Permute(Unpack(in, lsbFirst), kInitialPermutation);
    Bits32 first{};
    Bits32 second{};
    for (int i = 0; i < 32; ++i) {
        first[i] = permuted[i];
        second[i] = permuted[32 + i];
    }
    // With the final exchange, a ciphertext's first half is R16 and its second L16.
    const bool exchanged = decipher && !conventions_.omitFinalExchange;
    Bits32 left = exchanged ? second : first;
    Bits32 right = exchanged ? first : second;
    for (int step = 0; step < 16; ++step) {
        if (decipher) {
            const Bits32 f = Feistel(left, 15 - step);
            for (int i = 0; i < 32; ++i) {
                right[i] ^= f[i];
            }
        } else {
            const Bits32 f = Feistel(right, step);
            for (int i = 0; i < 32; ++i) {
                left[i] ^= f[i];
            }
        }
        std::swap(left, right);
    }
    // left and right now hold L16 and R16 (enciphering) or L0 and R0 (deciphering).
    if (!decipher && !conventions_.omitFinalExchange) {
        std::swap(left, right);
    }
    Bits64 joined{};
    for (int i = 0; i < 32; ++i) {
        joined[i] = left[i];
        joined[32 + i] = right[i];
    }
    Pack(Permute(joined, kFinalPermutation), out, lsbFirst);
}

void CipherSetKey(const std::uint8_t key[8]) {
    ProgramCipher().SetKey(key);
}

void CipherBlock(const std::uint8_t in[8], std::uint8_t out[8], bool decipher) {
    ProgramCipher().Block(in, out, decipher);
}

bool CipherRun(std::uint8_t* out, const std::uint8_t* in, std::size_t length,
               const std::uint8_t* key, std::size_t keyLength, bool decipher) {
    if (out == nullptr || in == nullptr || key == nullptr || keyLength < 8 || length == 0) {
        return false;
    }
    BlockCipher cipher;
    cipher.SetKey(key);
    const std::size_t blocks = (length + 7) / 8;
    for (std::size_t block = 0; block < blocks; ++block) {
        cipher.Block(in + 8 * block, out + 8 * block, decipher);
    }
    return true;
}

}  // namespace orv
