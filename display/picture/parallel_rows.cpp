/*
 * Splits rows into near-equal bands, runs the first on the calling thread and the others on helper
 * threads, and joins them all before returning, so work may refer to the caller's locals.
 */
#include "display/picture/parallel_rows.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace orv {

void ForRowBands(int rows, int minimumRows, const std::function<void(int begin, int end)>& work) {
    if (rows <= 0) {
        return;
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(rows / std::max(1, minimumRows), 1, cores);
    // Rounded up so that the bands cover every row: 10 rows in 4 bands become 3, 3, 3 and 1.
    const int bandRows = (rows + bands - 1) / bands;
    std::vector<std::thread> helpers;
    int begin = bandRows;
    for (; begin < rows; begin += bandRows) {
        const int end = std::min(rows, begin + bandRows);
        try {
            helpers.emplace_back(work, begin, end);
        } catch (const std::system_error&) {
            break;  // the rest is done here
        }
    }
    work(0, std::min(rows, bandRows));
    if (begin < rows) {
        work(begin, rows);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace orv
