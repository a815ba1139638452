#include "display/picture/window_plan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "display/picture/nearest_sample.h"

namespace orv {
namespace {

// A nearest-filtered texture of n pixels drawn over a window of N pixels picks the pixel of
// the sample point's floor. The capture-size rule picks trunc((i / N) * n) in double precision;
// drawn with the sample points moved to i * n / N + margin, the filter picks the same pixels
// where that rule gives the exact quotient everywhere, and the margin (half the gap between a
// quotient and the next whole number) is well above the filter's own rounding.
constexpr double kSmallestMargin = 0.005;

double NearestMargin(int n, int N) {
    bool exact = true;
    for (int i = 0; i < N && exact; ++i) {
        exact = SampleIndex(i, N, n) == static_cast<int>(static_cast<long long>(i) * n / N);
    }
    return exact ? 0.5 * std::gcd(n, N) / N : 0.0;
}

// The frame column for each of the picture's N columns.
std::vector<int> NearestColumns(int n, int N, bool sameSize) {
    std::vector<int> picks(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        picks[static_cast<size_t>(i)] = sameSize ? i : SampleIndex(i, N, n);
    }
    return picks;
}

// The frame row (from the top) for each of the picture's N rows (from the top): the still's
// rule counts rows from the bottom, as its bottom-up display image holds them.
std::vector<int> NearestRows(int n, int N, bool sameSize) {
    std::vector<int> picks(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        picks[static_cast<size_t>(i)] = sameSize ? i : n - 1 - SampleIndex(N - 1 - i, N, n);
    }
    return picks;
}

// The linear filter drawing N texture pixels over M window pixels: window pixel x samples at
// (x + 0.5) * N / M - 0.5 and blends the two pixels around it; at the picture's edges the
// outer pixel is taken for the one beyond.
FilterTaps LinearTaps(int N, int M) {
    FilterTaps taps;
    taps.first.resize(static_cast<size_t>(M));
    taps.second.resize(static_cast<size_t>(M));
    taps.weight.resize(static_cast<size_t>(M));
    for (int x = 0; x < M; ++x) {
        const double u = (x + 0.5) * N / M - 0.5;
        const double base = std::floor(u);
        int weight = static_cast<int>((u - base) * 256.0);
        int first = static_cast<int>(base);
        int second = first + 1;
        if (first < 0) {
            first = second = 0;
            weight = 0;
        }
        if (second > N - 1) {
            second = N - 1;
            first = std::min(first, N - 1);
        }
        taps.first[static_cast<size_t>(x)] = first;
        taps.second[static_cast<size_t>(x)] = second;
        taps.weight[static_cast<size_t>(x)] = first == second ? 0 : weight;
    }
    return taps;
}

// The frame pixels the taps reach (through the nearest rule picks), each once in order, and
// each picture pixel's place among them (-1 for pixels no tap reaches).
void FramePicks(const FilterTaps& taps, const std::vector<int>& rule, std::vector<int>* picks,
                std::vector<int>* place) {
    picks->clear();
    for (size_t x = 0; x < taps.first.size(); ++x) {
        picks->push_back(rule[static_cast<size_t>(taps.first[x])]);
        picks->push_back(rule[static_cast<size_t>(taps.second[x])]);
    }
    std::sort(picks->begin(), picks->end());
    picks->erase(std::unique(picks->begin(), picks->end()), picks->end());
    place->assign(rule.size(), -1);
    for (size_t x = 0; x < taps.first.size(); ++x) {
        for (const int t : {taps.first[x], taps.second[x]}) {
            const int pick = rule[static_cast<size_t>(t)];
            (*place)[static_cast<size_t>(t)] = static_cast<int>(
                std::lower_bound(picks->begin(), picks->end(), pick) - picks->begin());
        }
    }
}

}  // namespace

WindowPlan PlanWindow(int fw, int fh, int W, int H, int windowWidth, int windowHeight,
                      bool stamped) {
    WindowPlan plan;
    const bool sameSize = fw == W && fh == H;
    if (W <= windowWidth && H <= windowHeight) {
        if (sameSize) {
            plan.kind = ShownKind::kFrame;
            plan.width = W;
            plan.height = H;
            plan.right = W;
            plan.bottom = H;
            return plan;
        }
        const bool windowIsPicture = windowWidth == W && windowHeight == H;
        const double acrossMargin = fw <= W ? NearestMargin(fw, W) : 0.0;
        const double downMargin = fh <= H ? NearestMargin(fh, H) : 0.0;
        if (!stamped && windowIsPicture && acrossMargin >= kSmallestMargin &&
            downMargin >= kSmallestMargin) {
            plan.kind = ShownKind::kFrame;
            plan.width = fw;
            plan.height = fh;
            plan.nearest = true;
            plan.left = acrossMargin - 0.5 * fw / W;
            plan.right = plan.left + fw;
            // Rows are picked counting from the bottom: the margin moves the sample points up.
            plan.top = 0.5 * fh / H - downMargin;
            plan.bottom = plan.top + fh;
            return plan;
        }
        plan.kind = ShownKind::kCapturePicture;
        plan.width = W;
        plan.height = H;
        plan.right = W;
        plan.bottom = H;
        plan.columns = NearestColumns(fw, W, sameSize);
        plan.rows = NearestRows(fh, H, sameSize);
        return plan;
    }
    plan.kind = ShownKind::kWindowPicture;
    plan.width = windowWidth;
    plan.height = windowHeight;
    plan.nearest = true;
    plan.right = windowWidth;
    plan.bottom = windowHeight;
    plan.across = LinearTaps(W, windowWidth);
    plan.down = LinearTaps(H, windowHeight);
    FramePicks(plan.across, NearestColumns(fw, W, sameSize), &plan.columns, &plan.columnPlace);
    FramePicks(plan.down, NearestRows(fh, H, sameSize), &plan.rows, &plan.rowPlace);
    return plan;
}

}  // namespace orv
