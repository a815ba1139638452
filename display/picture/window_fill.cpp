/*
 * Produces four-byte pictures from picked frame pixels: FillCapturePicture copies every capture
 * pixel, while WindowFiller::Fill blends up to four of them for each window pixel. Fill first
 * turns the plan's column taps into byte offsets, once for picked rows and once for band rows,
 * since the two place their pixels differently. Each window row then takes its upper and lower
 * source rows with the matching tables and mixes them by the plan's row weight.
 */
#include "display/picture/window_fill.h"

#include <cstring>

namespace orv {
namespace {

constexpr size_t kPixelBytes = kPicturePixelBytes;

// a and b (four bytes each) mixed with b's weight in 256ths, the four bytes at once.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    // Masking leaves each byte 16 bits of room, and 255 * 256 + 128 still fits, so nothing carries
    // into the neighbour. The added 128 rounds to nearest: 10 and 20 at weight 64 give (1920 +
    // 1280 + 128) / 256 = 13.
    const uint32_t redBlue =
        (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t greenAlpha =
        (((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * weight + 0x800080u) & 0xFF00FF00u;
    return redBlue | greenAlpha;
}

inline uint32_t Load(const uint8_t* pixel) {
    uint32_t value;
    std::memcpy(&value, pixel, sizeof value);
    return value;
}

// One window row's source: a row of the capture-size picture's pixels and, per window column,
// the byte offsets of the two pixels the filter blends there and the second one's weight
// (0 where both are one pixel).
struct TapRow {
    const uint8_t* pixels;
    const std::vector<size_t>* first;
    const std::vector<size_t>* second;
    const std::vector<int>* weight;
};

// Per window column, the byte offsets of the two blended pixels within a row whose pixels are
// placed by place (capture column -> pixel index; null: the capture column itself).
void ColumnTaps(const FilterTaps& across, const std::vector<int>* place, std::vector<size_t>* first,
                std::vector<size_t>* second, std::vector<int>* weight) {
    const size_t count = across.first.size();
    first->resize(count);
    second->resize(count);
    weight->resize(count);
    for (size_t x = 0; x < count; ++x) {
        const int c0 = across.first[x];
        const int c1 = across.second[x];
        const int at0 = place != nullptr ? (*place)[static_cast<size_t>(c0)] : c0;
        const int at1 = place != nullptr ? (*place)[static_cast<size_t>(c1)] : c1;
        (*first)[x] = kPixelBytes * static_cast<size_t>(at0);
        (*second)[x] = kPixelBytes * static_cast<size_t>(at1);
        (*weight)[x] = at0 == at1 ? 0 : across.weight[x];
    }
}

void FillRow(const TapRow& row, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, out += kPixelBytes) {
        const size_t i = static_cast<size_t>(x);
        const int weight = (*row.weight)[i];
        const uint32_t a = Load(row.pixels + (*row.first)[i]);
        const uint32_t value = weight == 0 ? a
                                           : Mix(a, Load(row.pixels + (*row.second)[i]),
                                                 static_cast<uint32_t>(weight));
        std::memcpy(out, &value, sizeof value);
    }
}

void FillRows(const TapRow& upper, const TapRow& lower, uint32_t rowWeight, int width,
              uint8_t* out) {
    for (int x = 0; x < width; ++x, out += kPixelBytes) {
        const size_t i = static_cast<size_t>(x);
        const auto tap = [i](const TapRow& row) {
            const int weight = (*row.weight)[i];
            const uint32_t a = Load(row.pixels + (*row.first)[i]);
            return weight == 0
                       ? a
                       : Mix(a, Load(row.pixels + (*row.second)[i]), static_cast<uint32_t>(weight));
        };
        // Each row is blended across and rounded to bytes before the two results are blended down,
        // so changing the order could change the last bit.
        const uint32_t value = Mix(tap(upper), tap(lower), rowWeight);
        std::memcpy(out, &value, sizeof value);
    }
}

}  // namespace

// Writes W * H pixels without padding between rows, so out must hold four times that many bytes.
void FillCapturePicture(const Picks& picks, int W, int H, uint8_t* out) {
    for (int y = 0; y < H; ++y) {
        const uint8_t* row = picks.Row(y);
        for (int x = 0; x < W; ++x, out += kPixelBytes) {
            std::memcpy(out, row + picks.Column(x), kPixelBytes);
        }
    }
}

void WindowFiller::Fill(const WindowPlan& plan, const Picks& picks, const uint8_t* band,
                        int bandRows, int W, uint8_t* out) {
    pickColumn_.resize(plan.columnPlace.size());
    for (size_t c = 0; c < pickColumn_.size(); ++c) {
        // columnPlace leads from a capture column to a position in columnAt, which holds the pixel
        // index within a picked row. A negative place is not looked up, as it would index outside
        // the table; the entry becomes 0.
        pickColumn_[c] = plan.columnPlace[c] >= 0
                             ? (*picks.columnAt)[static_cast<size_t>(plan.columnPlace[c])]
                             : 0;
    }
    ColumnTaps(plan.across, &pickColumn_, &pickFirst_, &pickSecond_, &pickWeight_);
    // Without band rows the band tables stay unbuilt, which is fine because rowOf then never
    // chooses them.
    if (bandRows > 0) {
        ColumnTaps(plan.across, nullptr, &bandFirst_, &bandSecond_, &bandWeight_);
    }
    // Capture rows numbered below bandRows come from band, which holds full rows of W pixels
    // without gaps; the others are found among the picks through rowPlace.
    const auto rowOf = [&](int r) {
        if (r < bandRows) {
            return TapRow{band + kPixelBytes * static_cast<size_t>(W) * static_cast<size_t>(r),
                          &bandFirst_, &bandSecond_, &bandWeight_};
        }
        const int place = plan.rowPlace[static_cast<size_t>(r)];
        return TapRow{picks.Row(place), &pickFirst_, &pickSecond_, &pickWeight_};
    };
    const size_t rowBytes = kPixelBytes * static_cast<size_t>(plan.width);
    for (int y = 0; y < plan.height; ++y, out += rowBytes) {
        const size_t i = static_cast<size_t>(y);
        const TapRow upper = rowOf(plan.down.first[i]);
        const TapRow lower = rowOf(plan.down.second[i]);
        const int weight = plan.down.weight[i];
        // One row is enough when the lower one has no weight or is the same row. The offset tables
        // are compared too, because equal pixel pointers mean equal colours only when read through
        // the same table.
        if (weight == 0 || (upper.pixels == lower.pixels && upper.first == lower.first)) {
            FillRow(upper, plan.width, out);
        } else {
            FillRows(upper, lower, static_cast<uint32_t>(weight), plan.width, out);
        }
    }
}

}  // namespace orv
