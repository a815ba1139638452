// Building calendar times for tests of texts and file names made from the local time.
#pragma once

#include <ctime>

namespace orv::test {

// A broken-down time with the year in full and the month counted from 1.
inline std::tm MakeTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

}  // namespace orv::test
