// A media type: what flows through a pin, in the terms the program uses.
#pragma once

#include <cstdint>
#include <string>

namespace orv::media {

enum class MajorType { Unknown, Video, Audio };

// FormatType::VideoInfo: the type carries a frame size (width, height).
enum class FormatType { None, VideoInfo, WaveFormat };

// Subtypes the program names. Other formats keep their own name (e.g. "I420", "NV12").
inline constexpr const char* kSubtypeRgb32 = "RGB32";  // blue, green, red, unused byte
inline constexpr const char* kSubtypeRgb24 = "RGB24";  // blue, green, red
inline constexpr const char* kSubtypeRgba = "RGBA";    // red, green, blue, alpha
inline constexpr const char* kSubtypeYuy2 = "YUY2";
inline constexpr const char* kSubtypeMjpg = "MJPG";

struct MediaType {
    MajorType majorType = MajorType::Unknown;
    std::string subtype;
    FormatType formatType = FormatType::None;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sampleSize = 0;  // bytes of one uncompressed frame; 0 when not known
    // The exact format as the layer offered it; empty for a type the program made itself.
    // Handing a type back (SetFormat) uses it when present.
    std::string detail;
};

// The type the grabber is asked for: uncompressed video of the subtype, frames of
// width x height (the size is a hint; the grabber takes any size).
MediaType VideoType(const std::string& subtype, int32_t width, int32_t height);

}  // namespace orv::media
