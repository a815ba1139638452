/*
 * Computes DES on 64-bit integers: a block is loaded from bytes, permuted, taken through sixteen
 * Feistel rounds, permuted back and stored. The S-box and P tables are merged into lookup tables
 * built once for both S-box bit orders, and only read afterwards. SetKey has to run before Block,
 * because the subkeys start as zeros and Block does not check for that. CipherSetKey and
 * CipherBlock work on one static cipher, so a key stays in force until the next is set, while
 * CipherRun builds its own cipher for each call.
 */
#include "settings/settings_cipher.h"

#include <utility>

namespace orv {
namespace {

// The tables of FIPS 46-3; entries are 1-based bit numbers.
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of kInitialPermutation: that table moves input bit 58 to output bit 1, and entry 58
// here is 1, which moves it back. Deciphering relies on the two cancelling out.
constexpr std::uint8_t kFinalPermutation[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

constexpr std::uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

// E gives S-box group i the six bits 4i to 4i + 5 of the half block, counted cyclically
// (bit 0 is bit 32, bit 33 is bit 1); Feistel takes the groups that way.
constexpr bool ExpansionTakesCyclicGroups() {
    for (int i = 0; i < 48; ++i) {
        // Adding 31 rather than subtracting 1 keeps the remainder from going negative: i = 0 gives
        // 31 % 32 + 1 = 32, and i = 47 gives (28 + 5 + 31) % 32 + 1 = 1.
        if (kExpansion[i] != (4 * (i / 6) + i % 6 + 31) % 32 + 1) {
            return false;
        }
    }
    return true;
}
// Feistel never reads kExpansion; its shifts have this pattern built in. A changed table therefore
// stops the build instead of changing the cipher.
static_assert(ExpansionTakesCyclicGroups());

constexpr std::uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                           26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                           3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Bits 8, 16 and so on up to 64 are absent, so they have no effect on the subkeys. When bits are
// numbered from the least significant, those are the top bits of the key bytes.
constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 of the 56 bits; 9, 18, 22, 25, 35, 38, 43 and 54 are left out of a round's subkey.
constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, a full turn of each half, and SetKey applies them cumulatively.
constexpr std::uint8_t kLeftShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Indexed by box, row and column, with the row and column taken from the six input bits as
// MakeSpTable does.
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

// Bits are held in integers in FIPS 46-3 order: bit 1 of an n-bit quantity is its highest.

std::uint8_t ReverseBits(std::uint8_t byte) {
    std::uint8_t reversed = 0;
    // The lowest bit is taken first and pushed up by the later ones: 0x03 becomes 0xC0.
    for (int bit = 0; bit < 8; ++bit) {
        reversed = static_cast<std::uint8_t>(reversed << 1 | ((byte >> bit) & 1));
    }
    return reversed;
}

// FIPS bit n of a key or block is the most significant bit first of its byte, or the least
// significant first under the settings cipher's bit numbering.
std::uint64_t Load(const std::uint8_t bytes[8], bool leastSignificantBitFirst) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        // Byte 0 ends up highest. A first byte of 0x01 followed by zeros loads as bit 8 in
        // standard numbering, but as bit 1, the top of the integer, when the least significant bit
        // comes first.
        value = value << 8 | (leastSignificantBitFirst ? ReverseBits(bytes[i]) : bytes[i]);
    }
    return value;
}

// Undoes Load under the same flag. It runs from the last byte to the first because the low eight
// bits of value belong to byte 7.
void Store(std::uint64_t value, std::uint8_t bytes[8], bool leastSignificantBitFirst) {
    for (int i = 7; i >= 0; --i) {
        const auto byte = static_cast<std::uint8_t>(value);
        bytes[i] = leastSignificantBitFirst ? ReverseBits(byte) : byte;
        value >>= 8;
    }
}

// Output bit i is input bit table[i] of an inWidth-bit input.
template <std::size_t N>
std::uint64_t Permute(std::uint64_t in, int inWidth, const std::uint8_t (&table)[N]) {
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < N; ++i) {
        // Table entries count from 1 at the top, so in a 64-bit input entry 1 is a shift by 63 and
        // entry 64 a shift by 0. The N output bits end up right-aligned, and inWidth must match
        // the numbering the table uses.
        out = out << 1 | ((in >> (inWidth - table[i])) & 1);
    }
    return out;
}

std::uint32_t RotateLeft28(std::uint32_t half, int count) {
    // Needs half below 2^28. The mask drops what moved past bit 27, which the right shift has
    // already brought round: 0x8000001 rotated by 1 gives 0x0000003.
    return ((half << count) | (half >> (28 - count))) & 0x0FFFFFFF;
}

// For S-box i and each 6-bit input: its output put in place in the 32-bit S output and then
// through P, so that f is the OR of eight lookups.
using SpTable = std::array<std::array<std::uint32_t, 64>, 8>;

SpTable MakeSpTable(bool leastSignificantBitFirst) {
    SpTable table{};
    for (int box = 0; box < 8; ++box) {
        for (int input = 0; input < 64; ++input) {
            // The outer two input bits choose the row and the middle four the column. Input 37
            // (100101) gives row 3 and column 2, which in box 0 holds 8.
            const int row = (input >> 4 & 2) | (input & 1);
            const int column = input >> 1 & 15;
            int entry = kSBoxes[box][row][column];
            if (leastSignificantBitFirst) {
                // Reversing the whole byte leaves the four wanted bits in its upper half, hence
                // the shift down: 8 becomes 0x10 and then 1.
                entry = ReverseBits(static_cast<std::uint8_t>(entry)) >> 4;
            }
            // Box 0 fills the top four bits and box 7 the lowest four. No two boxes share a bit,
            // and P keeps it so, which is why Feistel can combine them with OR.
            const auto placed = static_cast<std::uint32_t>(entry) << (28 - 4 * box);
            table[box][input] = static_cast<std::uint32_t>(Permute(placed, 32, kPermutation));
        }
    }
    return table;
}

// The first call builds both tables, whichever is asked for. Initialization of function-local
// statics is thread-safe, so CipherRun may get here from several threads at once.
const SpTable& SpTableFor(bool leastSignificantBitFirst) {
    static const SpTable mostSignificantFirst = MakeSpTable(false);
    static const SpTable leastSignificantFirst = MakeSpTable(true);
    return leastSignificantBitFirst ? leastSignificantFirst : mostSignificantFirst;
}

BlockCipher& ProgramCipher() {
    static BlockCipher cipher;
    return cipher;
}

}  // namespace

BlockCipher::BlockCipher(CipherConventions conventions) noexcept : conventions_(conventions) {}

void BlockCipher::SetKey(const std::uint8_t key[8]) noexcept {
    const std::uint64_t cd =
        Permute(Load(key, conventions_.leastSignificantBitFirst), 64, kPermutedChoice1);
    // C is the upper 28 bits of the 56 and D the lower 28.
    auto c = static_cast<std::uint32_t>(cd >> 28);
    auto d = static_cast<std::uint32_t>(cd & 0x0FFFFFFF);
    for (int round = 0; round < 16; ++round) {
        // Each round rotates the halves left by the round before, so the subkeys must be derived
        // in ascending order even though deciphering uses them in reverse.
        c = RotateLeft28(c, kLeftShifts[round]);
        d = RotateLeft28(d, kLeftShifts[round]);
        subkeys_[round] = Permute(std::uint64_t{c} << 28 | d, 56, kPermutedChoice2);
    }
}

std::uint32_t BlockCipher::Feistel(std::uint32_t half, int round) const noexcept {
    // E as 34 bits: bit 32 of half, bits 1 to 32, bit 1 again; group i is then six bits
    // starting at the (4i)th from the top.
    const std::uint64_t widened =
        (std::uint64_t{half & 1} << 33) | (std::uint64_t{half} << 1) | (half >> 31);
    const SpTable& sp = SpTableFor(conventions_.sboxLeastSignificantBitFirst);
    std::uint32_t result = 0;
    for (int box = 0; box < 8; ++box) {
        // Neighbouring groups overlap by two bits in the widened half but not in the subkey, so
        // one shift falls by 4 per box and the other by 6. Box 0 takes widened bits 33 to 28 and
        // subkey bits 47 to 42; at box 7 both shifts are 0.
        const auto group = static_cast<unsigned>(
            ((widened >> (28 - 4 * box)) ^ (subkeys_[round] >> (42 - 6 * box))) & 0x3F);
        result |= sp[box][group];
    }
    return result;
}

void BlockCipher::Block(const std::uint8_t in[8], std::uint8_t out[8],
                        bool decipher) const noexcept {
    const bool lsbFirst = conventions_.leastSignificantBitFirst;
    const std::uint64_t permuted = Permute(Load(in, lsbFirst), 64, kInitialPermutation);
    auto first = static_cast<std::uint32_t>(permuted >> 32);
    auto second = static_cast<std::uint32_t>(permuted);
    // With the final exchange, a ciphertext's first half is R16 and its second L16.
    const bool exchanged = decipher && !conventions_.omitFinalExchange;
    std::uint32_t left = exchanged ? second : first;
    std::uint32_t right = exchanged ? first : second;
    for (int step = 0; step < 16; ++step) {
        // Enciphering turns L, R into R, L ^ f(R). Deciphering starts with left = R15 and right =
        // L15 ^ f(R15), so applying f(left) with the same subkey, index 15 at step 0, recovers
        // L15, and the swap below puts L15 and R15 back in order.
        if (decipher) {
            right ^= Feistel(left, 15 - step);
        } else {
            left ^= Feistel(right, step);
        }
        std::swap(left, right);
    }
    // left and right now hold L16 and R16 (enciphering) or L0 and R0 (deciphering).
    if (!decipher && !conventions_.omitFinalExchange) {
        // Deciphering needs no exchange here, since the halves were already put in order when they
        // were loaded.
        std::swap(left, right);
    }
    const std::uint64_t joined = std::uint64_t{left} << 32 | right;
    Store(Permute(joined, 64, kFinalPermutation), out, lsbFirst);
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
    // Rounds up, so a length of 10 reads and writes two blocks, 16 bytes.
    const std::size_t blocks = (length + 7) / 8;
    for (std::size_t block = 0; block < blocks; ++block) {
        // Block loads all of its input before storing, which is what permits out to equal in. With
        // out a block ahead of in, each store would overwrite input not yet read.
        cipher.Block(in + 8 * block, out + 8 * block, decipher);
    }
    return true;
}

}  // namespace orv
