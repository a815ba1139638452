/*
 * Maps a button label to its row of fixed sizes, and reduces the size texts a camera offers to one
 * request that fits the wanted size. ChooseFrameSizeRequest runs each text through
 * ParseFrameSizeText, which leaves the check of both numbers to ParseDecimal. The only data kept
 * is a constant table, so the references and pointers handed out stay valid for the whole run.
 */
#include "actions/devices/capture_sizes.h"

#include <cstring>
#include <limits>

namespace orv {

namespace {

constexpr std::array<CaptureSizeEntry, kCaptureSizeCount> kTable = {{
    {"100", 320, 240, 320, 240, true, 0},
    {"300", 640, 480, 640, 480, true, 0},
    {"480", 800, 600, 800, 600, false, 0},
    {"1.3", 1280, 960, 1280, 960, false, 0},
    {"2.0", 1600, 1200, 1600, 1200, false, 0},
    {"3.0", 2048, 1536, 2048, 1536, false, 0},
    {"4.0", 2048, 1536, 2304, 1728, false, 1},
    {"5.0", 2048, 1536, 2560, 1920, false, 2},
    {"6.0", 2048, 1536, 2816, 2112, false, 3},
    {"8.0", 2048, 1536, 3264, 2448, false, 4},
}};

constexpr size_t kPrefixLength = 3;

// Unsigned decimal digits only, at least one, value within int.
bool ParseDecimal(const std::string& text, size_t begin, size_t end, int* value) {
    if (begin >= end) {
        return false;
    }
    long long result = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
        // Tested after every digit, so result stays below ten times the int maximum plus ten and
        // cannot overflow long long, however long the text is.
        if (result > std::numeric_limits<int>::max()) {
            return false;
        }
    }
    *value = static_cast<int>(result);
    return true;
}

}  // namespace

const std::array<CaptureSizeEntry, kCaptureSizeCount>& CaptureSizeTable() {
    return kTable;
}

const CaptureSizeEntry* FindCaptureSize(const char* label) {
    if (label == nullptr || std::strlen(label) < kPrefixLength) {
        return nullptr;
    }
    for (const CaptureSizeEntry& entry : kTable) {
        if (std::strncmp(label, entry.labelPrefix, kPrefixLength) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

bool ParseFrameSizeText(const std::string& text, int* width, int* height) {
    const size_t split = text.find('x');
    if (split == std::string::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    // "x480" and "640x" fail on an empty range, "640x480x2" on its second 'x'. Parsing into locals
    // keeps the caller's values when only the first number is good.
    if (!ParseDecimal(text, 0, split, &w) || !ParseDecimal(text, split + 1, text.size(), &h)) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

FrameSizeRequest ChooseFrameSizeRequest(const std::vector<std::string>& captureSizes, int W,
                                        int H) {
    FrameSizeRequest best{-1, -1};
    for (const std::string& text : captureSizes) {
        int w = 0;
        int h = 0;
        if (!ParseFrameSizeText(text, &w, &h) || w > W || h > H) {
            continue;
        }
        if (w == W && h == H) {
            return {W, H};
        }
        // For 800 x 600, the offers 640x480 and 352x576 give 640 x 576: the width comes from the
        // first, the height from the second.
        if (w > best.width) {
            best.width = w;
        }
        if (h > best.height) {
            best.height = h;
        }
    }
    return best;
}

}  // namespace orv
