/*
 * Steps through an AVI file chunk by chunk and hands each numbered stream chunk inside it to a
 * callback. One walker serves both uses: counting pictures and sound per RIFF part, and collecting
 * the places of sound data to copy out afterwards. Only chunk headers are read during the walk, so
 * large files cost little memory. The last function is separate and lets ffprobe count the samples
 * of a sound file.
 */
#include "tests/support/avi_chunks.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/media_check.h"

namespace orv::test {
namespace {

// AVI sizes are little-endian: the bytes 10 02 00 00 (hex) give 16 + 512 = 528. Reading them as
// unsigned keeps a byte of 80 (hex) or more from spreading its sign over the upper bits.
uint32_t Little32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Calls onChunk(code, size, offset of the data) for every chunk inside the movie lists of
// every RIFF part, and onPart() at the start of each part. False when the file is no AVI.
bool Walk(std::ifstream& in, uint64_t fileSize, const std::function<void()>& onPart,
          const std::function<void(const char*, uint32_t, uint64_t)>& onChunk) {
    char header[12];
    if (!in.read(header, 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "AVI ", 4) != 0) {
        return false;
    }
    onPart();
    // Skips the RIFF code, its size and the "AVI " type, to reach the first chunk.
    uint64_t at = 12;
    while (at + 8 <= fileSize) {
        in.seekg(static_cast<std::streamoff>(at));
        // A chunk without data at the very end has only 8 bytes of header, so the type field is
        // read and compared only where 12 bytes remain.
        const bool typed = at + 12 <= fileSize;
        if (!in.read(header, typed ? 12 : 8)) {
            break;
        }
        const uint32_t size = Little32(header + 4);
        if (typed && std::memcmp(header, "RIFF", 4) == 0 &&
            std::memcmp(header + 8, "AVIX", 4) == 0) {
            onPart();
            // Stepping over just the header enters the part, so its contents are walked in this
            // same loop without recursion. The size the part declares is not used; the movie lists
            // below are entered in the same way.
            at += 12;
            continue;
        }
        if (typed && std::memcmp(header, "LIST", 4) == 0 &&
            (std::memcmp(header + 8, "movi", 4) == 0 || std::memcmp(header + 8, "rec ", 4) == 0)) {
            at += 12;
            continue;
        }
        const bool known =
            std::memcmp(header, "LIST", 4) == 0 || std::memcmp(header, "JUNK", 4) == 0 ||
            std::memcmp(header, "idx1", 4) == 0 || (header[0] == 'i' && header[1] == 'x') ||
            (IsDigit(header[0]) && IsDigit(header[1]));
        // at is 64 bits wide, so this sum does not wrap for files beyond 4 GB.
        if (!known || at + 8 + size > fileSize) {
            break;  // the end of what a writer wrote whole
        }
        if (IsDigit(header[0]) && IsDigit(header[1])) {
            onChunk(header, size, at + 8);
        }
        // Chunks start at even offsets: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    // Stopping early still counts as success; what was found up to there stands.
    return true;
}

uint64_t FileSize(std::ifstream& in) {
    in.seekg(0, std::ios::end);
    // Takes the size from the end position, then returns to the start, where Walk expects to read
    // the first header.
    const auto size = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    return size;
}

}  // namespace

long AviChunks::Pictures() const {
    long total = 0;
    for (const AviPartChunks& part : parts) {
        total += part.pictures;
    }
    return total;
}

uint64_t AviChunks::SoundBytes() const {
    uint64_t total = 0;
    for (const AviPartChunks& part : parts) {
        total += part.soundBytes;
    }
    return total;
}

AviChunks CountAviChunks(const std::string& path) {
    AviChunks chunks;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return chunks;
    }
    const uint64_t size = FileSize(in);
    chunks.readable = Walk(
        in, size, [&] { chunks.parts.emplace_back(); },
        [&](const char* code, uint32_t bytes, uint64_t) {
            // There is always a last part here, because Walk calls onPart before its first
            // onChunk.
            AviPartChunks& part = chunks.parts.back();
            // The first two characters are the stream number, the last two the kind: "00dc" or
            // "00db" is a picture, "01wb" is sound.
            if (code[2] == 'd' && (code[3] == 'c' || code[3] == 'b')) {
                (bytes > 0 ? part.pictures : part.emptyPictures) += 1;
            } else if (code[2] == 'w' && code[3] == 'b') {
                ++part.soundChunks;
                part.soundBytes += bytes;
            }
        });
    return chunks;
}

bool ExtractSound(const std::string& path, const std::string& out) {
    std::ifstream in(path, std::ios::binary);
    std::ofstream sound(out, std::ios::binary | std::ios::trunc);
    if (!in || !sound) {
        return false;
    }
    const uint64_t size = FileSize(in);
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> sizes;
    Walk(
        in, size, [] {},
        [&](const char* code, uint32_t bytes, uint64_t offset) {
            if (code[2] == 'w' && code[3] == 'b') {
                offsets.push_back(offset);
                sizes.push_back(bytes);
            }
        });
    // A failed read in Walk leaves the stream in a state in which later seeks and reads fail too,
    // so it is reset first.
    in.clear();
    std::vector<char> data;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // One buffer is reused, so memory follows the largest sound chunk and not the whole sound.
        data.resize(sizes[i]);
        in.seekg(static_cast<std::streamoff>(offsets[i]));
        if (!in.read(data.data(), sizes[i]) || !sound.write(data.data(), sizes[i])) {
            return false;
        }
    }
    // A file without sound chunks gives false, though out has by then been created or emptied.
    return !offsets.empty();
}

long DecodedSamplesOfSound(const std::string& path) {
    const ToolResult result = RunTool(
        {"ffprobe", "-v", "error", "-show_entries", "frame=nb_samples", "-of", "csv=p=0", path});
    long samples = 0;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // atol gives 0 for a line that does not begin with a number, so such lines add nothing.
        samples += std::atol(line.c_str());
    }
    return samples;
}

}  // namespace orv::test
