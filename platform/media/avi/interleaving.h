// Interleaving of a multiplexer: how audio and video are laid out in the file. The AVI
// multiplexer here always writes buffers in running-time order, which interleaves far finer
// than any asked-for period; the settings are kept so that what was asked can be checked
// against the file.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/graph/handles.h"

namespace orv::media {

enum class InterleavingMode { None = 0, Capture = 1, Full = 2, NoneBuffered = 3 };

class ConfigInterleaving {
  public:
    explicit ConfigInterleaving(Filter mux) : mux_(std::move(mux)) {}

    bool PutMode(InterleavingMode mode);
    InterleavingMode Mode() const;
    // Times in units of 100 ns; negative times are refused.
    bool PutInterleaving(int64_t interleaveTime, int64_t prerollTime);
    void GetInterleaving(int64_t* interleaveTime, int64_t* prerollTime) const;

  private:
    Filter mux_;
};

// The interleaving settings of an AVI multiplexer filter; null for any other filter. Every
// handle of one multiplexer shares its settings.
std::shared_ptr<ConfigInterleaving> QueryConfigInterleaving(const Filter& filter);

}  // namespace orv::media
