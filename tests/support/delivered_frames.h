// The frames the test cameras delivered, as their frame log (ORV_TEST_FRAME_LOG) tells: one
// line "<camera index> <width>x<height> <FOURCC> <running time in microseconds>" per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

// The running times (microseconds, in log order) of the frames camera cameraIndex delivered
// in format ("1600x1200 MJPG").
std::vector<int64_t> DeliveredFrameTimes(const std::string& logPath, int cameraIndex,
                                         const std::string& format);

// The median time between frames that follow each other, in milliseconds: the camera's rate
// when the program keeps up with it, whatever a loaded machine stalls now and then. 0 for fewer
// than two frames.
double MedianFrameGapMs(const std::vector<int64_t>& times);

// Frames per second over the whole span of times (every slot the camera skipped because the
// program fell behind counts against it); 0 for fewer than two frames.
double AverageFrameRate(const std::vector<int64_t>& times);

}  // namespace orv::test
