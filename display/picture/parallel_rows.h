// Work over the rows of one picture, spread over the machine's cores.
#pragma once

#include <functional>

namespace orv {

// Calls work(begin, end) for consecutive bands of the rows 0 .. rows - 1 that together cover
// each row once, on up to one thread per core (this thread takes the first band), and returns
// when every band is done. Bands are at least minimumRows rows, so small pictures stay on this
// thread. work must only write what belongs to its own rows. Falls back to this thread alone
// when no thread can be started.
void ForRowBands(int rows, int minimumRows, const std::function<void(int begin, int end)>& work);

}  // namespace orv
