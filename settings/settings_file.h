// The settings file: an 8-byte header and the enciphered settings text.
//
// Layout, integers little-endian: storedLength (int32, text length without its NUL + 10),
// keyIndex (int32, 0 to 255, the entry of the key table used as key), then the first
// storedLength bytes of the enciphered text buffer (the text, its NUL, zero bytes, in
// ceil(storedLength / 8) whole blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings_node.h"

namespace orv {

// Size of the text buffer the enciphered text must fit in (text, NUL, padding, whole blocks).
constexpr std::size_t kSettingsBufferSize = 1048576;
constexpr std::size_t kSettingsHeaderSize = 8;
// storedLength exceeds the text length by this much.
constexpr std::size_t kSettingsLengthExtra = 10;
// Longest text a settings file can hold.
constexpr std::size_t kSettingsTextLimit = kSettingsBufferSize - kSettingsLengthExtra;

// The whole file for root enciphered under key table entry keyIndex. Returns false, leaving
// file empty, when keyIndex is outside 0 to 255, the text is longer than kSettingsTextLimit
// or the text would not read back as root (SettingsTextReadsBack).
bool EncodeSettingsFile(const SettingsNode& root, int keyIndex, std::vector<std::uint8_t>& file);

// The tree held by the bytes of a settings file. Returns the empty root for a damaged file:
// shorter than its header; storedLength below 0, above kSettingsBufferSize or above the bytes
// present; keyIndex outside 0 to 255; no NUL in the deciphered blocks. Bytes after the stored
// ciphertext are ignored.
SettingsNode LoadSettingsBytes(const std::uint8_t* data, std::size_t size);

// The tree held by the settings file fileName; the empty root when it cannot be opened, is not
// a regular file (a FIFO, a device or a folder is never waited for or read) or is damaged (see
// LoadSettingsBytes). Never reports anything.
SettingsNode LoadSettingsFile(const std::string& fileName);

}  // namespace orv
