// The settings file's block cipher: DES with the tables of FIPS 46-3 and three conventions of
// its own, each of which changes the output (so published DES test vectors do not apply).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

// The settings cipher's departures from FIPS 46-3. The defaults are the settings cipher; all
// three false gives standard DES.
struct CipherConventions {
    // Bit n (1 to 64) of a key or block is bit (n - 1) mod 8 of byte (n - 1) div 8 counted from
    // the least significant bit (FIPS 46-3 counts from the most significant).
    bool leastSignificantBitFirst = true;
    // Each S-box puts the least significant bit of its table entry first in the S output.
    bool sboxLeastSignificantBitFirst = true;
    // After the 16th round the halves are not exchanged: IP^-1 gets L16 followed by R16.
    bool omitFinalExchange = true;
};

// One cipher with its own subkeys. Not shared between threads.
class BlockCipher {
  public:
    explicit BlockCipher(CipherConventions conventions = CipherConventions()) noexcept;

    // Derives the 16 subkeys from 8 key bytes.
    void SetKey(const std::uint8_t key[8]) noexcept;
    // Enciphers or deciphers one 8-byte block with the current subkeys; in may equal out.
    void Block(const std::uint8_t in[8], std::uint8_t out[8], bool decipher) const noexcept;

  private:
    std::uint32_t Feistel(std::uint32_t half, int round) const noexcept;

    CipherConventions conventions_;
    // Subkeys of 48 bits, FIPS bit 1 of each as the highest of the 48.
    std::array<std::uint64_t, 16> subkeys_{};
};

// The program's one settings cipher: these two share process-wide subkeys and belong to the
// user-interface thread.
void CipherSetKey(const std::uint8_t key[8]);
void CipherBlock(const std::uint8_t in[8], std::uint8_t out[8], bool decipher);

// Enciphers (decipher false) or deciphers length bytes from in to out block by block (ECB)
// under the first 8 bytes of key; out may equal in. Both buffers must hold ceil(length / 8)
// whole blocks. Returns false, doing nothing, when out, in or key is null, keyLength is below
// 8 or length is 0. Uses its own subkeys, so it may run on any thread.
bool CipherRun(std::uint8_t* out, const std::uint8_t* in, std::size_t length,
               const std::uint8_t* key, std::size_t keyLength, bool decipher);

}  // namespace orv
