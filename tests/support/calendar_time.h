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

// A file name of the form "<LocalTimeName> (<n>)<extension>" split into its time name and n;
// false for any other name.
inline bool SplitNumberedName(const std::string& name, const std::string& extension,
                              std::string* timeName, int* number) {
    const size_t open = name.rfind(" (");
    const std::string tail = ")" + extension;
    if (open == std::string::npos || name.size() < tail.size() ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string digits = name.substr(open + 2, name.size() - tail.size() - open - 2);
    *timeName = name.substr(0, open);
    int dashes = 0;
    for (char c : *timeName) {
        dashes += c == '-';
        if (c != '-' && (c < '0' || c > '9')) {
            return false;
        }
    }
    if (dashes != 5 || digits.empty() ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *number = std::stoi(digits);
    return true;
}

}  // namespace orv::test
