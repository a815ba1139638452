/*
 * Patches the time fields of sound streams in a finished AVI, in place and by absolute offset,
 * leaving the descriptor's file position alone. The layout is inspected once, its streams are
 * paired by index with the tally, and the format tag read from the file picks which set of values
 * is written. Tags outside both sets keep their headers.
 */
#include "repair/sound_headers.h"

#include <cmath>
#include <cstring>

#include <unistd.h>

#include "platform/media/avi/repair/avi_layout.h"

namespace orv::repair {
namespace {

// Stores the low bytes of value, lowest first: 0x1234 with bytes 2 goes out as 34 12. bytes may be
// at most 4, the size of data; a short write counts as failure.
bool WriteField(int fd, uint64_t offset, uint32_t value, size_t bytes) {
    unsigned char data[4] = {};
    for (size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return pwrite(fd, data, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
}

bool ReadTag(int fd, uint64_t strf, uint32_t* tag) {
    unsigned char data[2] = {};
    if (pread(fd, data, 2, static_cast<off_t>(strf)) != 2) {
        return false;
    }
    *tag = uint32_t{data[0]} | uint32_t{data[1]} << 8;
    return true;
}

bool IsConstantBitRateFormat(uint32_t tag) {
    return tag == 0x50 || tag == 0x55 || tag == 0x2000;  // MPEG layer 1/2, MP3, AC-3
}

bool IsAac(uint32_t tag) {
    return tag == 0xff || tag == 0x1600 || tag == 0x1601 || tag == 0x1602 || tag == 0x1610 ||
           tag == 0x706d;
}

// Fields of the stream header (strh) and format (strf) that describe time.
constexpr uint64_t kScale = 20;
constexpr uint64_t kRate = 24;
constexpr uint64_t kLength = 32;
constexpr uint64_t kSampleSize = 44;
// These two offsets count from strf, the four above from strh.
constexpr uint64_t kBytesPerSecond = 8;
constexpr uint64_t kBlockAlign = 12;

bool Describe(int fd, const media::AviStreamHeaders& headers, const StreamTally& stream) {
    uint32_t tag = 0;
    if (!ReadTag(fd, headers.strf, &tag) || stream.samples <= 0 || stream.sampleRate <= 0) {
        return true;  // nothing known to describe it by: as it was written
    }
    // An average over the whole stream: 480000 bytes holding 1440000 samples at 48000 Hz give
    // 16000. The product is taken in double, so it can't overflow an integer.
    const auto bytesPerSecond = static_cast<uint32_t>(
        std::llround(double(stream.bytes) * stream.sampleRate / double(stream.samples)));
    if (IsConstantBitRateFormat(tag)) {
        // With scale 1 and sample size 1 the length counts bytes, so 480000 at rate 16000 lasts 30
        // seconds.
        return WriteField(fd, headers.strh + kScale, 1, 4) &&
               WriteField(fd, headers.strh + kRate, bytesPerSecond, 4) &&
               WriteField(fd, headers.strh + kLength, static_cast<uint32_t>(stream.bytes), 4) &&
               WriteField(fd, headers.strh + kSampleSize, 1, 4) &&
               WriteField(fd, headers.strf + kBytesPerSecond, bytesPerSecond, 4) &&
               WriteField(fd, headers.strf + kBlockAlign, 1, 2);
    }
    // Here the length counts chunks: at 1024 samples per frame and 48000 Hz each lasts 1024/48000
    // of a second. Without a fixed frame size the headers stay unchanged.
    if (IsAac(tag) && stream.samplesPerFrame > 0) {
        const auto frame = static_cast<uint32_t>(stream.samplesPerFrame);
        return WriteField(fd, headers.strh + kScale, frame, 4) &&
               WriteField(fd, headers.strh + kRate, static_cast<uint32_t>(stream.sampleRate), 4) &&
               WriteField(fd, headers.strh + kLength, static_cast<uint32_t>(stream.frames), 4) &&
               WriteField(fd, headers.strh + kSampleSize, 0, 4) &&
               WriteField(fd, headers.strf + kBytesPerSecond, bytesPerSecond, 4) &&
               WriteField(fd, headers.strf + kBlockAlign, frame, 2);
    }
    return true;
}

}  // namespace

bool DescribeSoundAsTheMultiplexerDoes(int fd, const AviTally& tally) {
    const media::AviLayout layout = media::InspectAvi(fd);
    // Pairing by index needs equal counts, so nothing is written otherwise.
    if (layout.state != media::AviState::kComplete ||
        layout.streams.size() != tally.streams.size()) {
        return false;
    }
    for (size_t i = 0; i < layout.streams.size(); ++i) {
        const media::AviStreamHeaders& headers = layout.streams[i];
        if (headers.type == "auds" && headers.strh != 0 && headers.strf != 0 &&
            !tally.streams[i].video && !Describe(fd, headers, tally.streams[i])) {
            // Streams handled before the failure keep their new fields.
            return false;
        }
    }
    return true;
}

}  // namespace orv::repair
