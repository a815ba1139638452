#include "platform/media/formats/capture_order.h"

#include <algorithm>
#include <map>
#include <utility>

namespace orv::media {
namespace {

bool HasSize(const MediaType& type) {
    return type.formatType == FormatType::VideoInfo;
}

int64_t Area(const MediaType& type) {
    return static_cast<int64_t>(type.width) * type.height;
}

// A frame time of 0 (rate not known) ranks below every known rate.
bool FasterThan(const MediaType& a, const MediaType& b) {
    // Equal times return here first, so at most one of the two can be 0 in the test below.
    if (a.averageTimePerFrame == b.averageTimePerFrame) {
        return false;
    }
    if (a.averageTimePerFrame == 0 || b.averageTimePerFrame == 0) {
        return b.averageTimePerFrame == 0;
    }
    return a.averageTimePerFrame < b.averageTimePerFrame;
}

bool RanksBefore(const MediaType& a, const MediaType& b) {
    // Only a tie in both directions reaches the compression test: a compressed type at 166666 goes
    // before an uncompressed one at 333333.
    if (FasterThan(a, b) || FasterThan(b, a)) {
        return FasterThan(a, b);
    }
    return !a.compressed && b.compressed;
}

}  // namespace

std::vector<MediaType> InCaptureOrder(std::vector<MediaType> offered) {
    // Positions are gathered in ascending order, so the best-ranked type of a size lands in the
    // earliest place that size holds.
    std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> positionsOfSize;
    for (size_t i = 0; i < offered.size(); ++i) {
        if (HasSize(offered[i])) {
            positionsOfSize[{offered[i].width, offered[i].height}].push_back(i);
        }
    }
    // This copy has to come before the moves below empty entries of offered; types without a size
    // are returned from it untouched.
    std::vector<MediaType> ordered = offered;
    for (const auto& [size, positions] : positionsOfSize) {
        std::vector<MediaType> ofSize;
        for (size_t position : positions) {
            ofSize.push_back(std::move(offered[position]));
        }
        std::stable_sort(ofSize.begin(), ofSize.end(), RanksBefore);
        for (size_t i = 0; i < positions.size(); ++i) {
            ordered[positions[i]] = std::move(ofSize[i]);
        }
    }
    return ordered;
}

bool NearestCaptureType(const std::vector<MediaType>& types, int32_t width, int32_t height,
                        MediaType* found) {
    const MediaType* largestWithin = nullptr;
    const MediaType* smallest = nullptr;
    for (const MediaType& type : types) {
        if (!HasSize(type)) {
            continue;
        }
        // The strict comparison keeps the earlier type when areas are equal.
        if (type.width <= width && type.height <= height &&
            (largestWithin == nullptr || Area(type) > Area(*largestWithin))) {
            largestWithin = &type;
        }
        if (smallest == nullptr || Area(type) < Area(*smallest)) {
            smallest = &type;
        }
    }
    const MediaType* chosen = largestWithin != nullptr ? largestWithin : smallest;
    if (chosen == nullptr) {
        return false;
    }
    *found = *chosen;
    return true;
}

}  // namespace orv::media
