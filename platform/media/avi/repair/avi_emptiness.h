// Whether a recording file holds anything that was recorded.
#pragma once

#include <string>

namespace orv::media {

// True when the file at path (a file-system path) is empty, or is an AVI that ends within its
// header or at the start of its first "movi" list: a multiplexer wrote its header and not one
// frame or sound after it. False for anything else, a file that cannot be read included, so
// that a file holding data is never taken for an empty one. Any thread.
bool HoldsNothingRecorded(const std::string& path);

}  // namespace orv::media
