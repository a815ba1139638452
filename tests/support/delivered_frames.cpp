/*
 * Reads the test cameras' frame log and works out frame rates from it: DeliveredFrameTimes picks
 * one camera's times in one format, and the other two turn such a list into a typical gap or an
 * average rate.
 */
#include "tests/support/delivered_frames.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace orv::test {

std::vector<int64_t> DeliveredFrameTimes(const std::string& logPath, int cameraIndex,
                                         const std::string& format) {
    std::ifstream log(logPath);
    std::vector<int64_t> times;
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        int index = -1;
        std::string size;
        std::string fourcc;
        int64_t time = 0;
        // Lines that do not parse in full, such as a half-written last one, are passed over.
        if (fields >> index >> size >> fourcc >> time && index == cameraIndex &&
            size + " " + fourcc == format) {
            times.push_back(time);
        }
    }
    return times;
}

double MedianFrameGapMs(const std::vector<int64_t>& times) {
    if (times.size() < 2) {
        return 0;
    }
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i) {
        gaps.push_back(times[i] - times[i - 1]);
    }
    // Only the middle element has to be in place. Gaps of 33000, 100000 and 33000 give 33.0 ms; of
    // an even number, the upper middle one counts.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return static_cast<double>(gaps[gaps.size() / 2]) / 1000.0;
}

double AverageFrameRate(const std::vector<int64_t>& times) {
    if (times.size() < 2 || times.back() <= times.front()) {
        return 0;
    }
    // 31 frames have 30 gaps, so over 1000000 microseconds they make 30 frames per second.
    return static_cast<double>(times.size() - 1) * 1e6 /
           static_cast<double>(times.back() - times.front());
}

}  // namespace orv::test
