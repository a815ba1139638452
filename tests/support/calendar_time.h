// Building calendar times for tests of texts and file names made from the local time.
#pragma once

#include <ctime>
#include <string>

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

// "<year>-<month>-<day>-<hour>-<minute>-<second>" of the local time of when, without leading
// zeros: the program's snapshot and recording names before their extension.
inline std::string LocalTimeName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday) + "-" + std::to_string(local.tm_hour) + "-" +
           std::to_string(local.tm_min) + "-" + std::to_string(local.tm_sec);
}

}  // namespace orv::test
