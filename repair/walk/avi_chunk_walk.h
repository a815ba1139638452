// The repair's own walk of every chunk of an AVI file: the first RIFF part and every OpenDML
// ("AVIX") part after it, read from the file itself and not from its index or its sizes, which
// a writer that was stopped never wrote. Damaged stretches (zeroed blocks, stray bytes) are
// passed over to the next chunk that reads as one; the walk ends where nothing that reads as a
// chunk follows: the file's end, a tail of zeros, a last chunk that was cut mid-way.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace orv::repair {

enum class StreamKind { kPicture, kSound, kOther };

// One picture or sound chunk, its data valid during the call only.
struct AviChunk {
    unsigned stream = 0;
    uint64_t offset = 0;  // of the chunk's header in the file
    uint32_t size = 0;
    const uint8_t* data = nullptr;
};

// What the chunks of one stream hold: a count and a digest of every byte.
struct ChunkTally {
    int64_t chunks = 0;       // chunks with data
    int64_t emptyChunks = 0;  // pictures that repeat the one before
    uint64_t bytes = 0;
    uint64_t digest = 0;  // of the data of every chunk, in their order
    void Add(const uint8_t* data, uint32_t size);
    bool operator==(const ChunkTally& other) const {
        return chunks == other.chunks && bytes == other.bytes && digest == other.digest;
    }
};

struct WalkResult {
    bool stopped = false;  // onChunk or keepGoing said stop
    std::vector<ChunkTally> streams;
    uint64_t skippedBytes = 0;  // in damaged stretches, passed over
    uint64_t lastChunkEnd = 0;  // where the last whole chunk ends
    bool cutShort = false;      // the last chunk ran past the file's end
};

// Told after each chunk how far the walk has come (bytes of total); false stops it.
using WalkProgress = std::function<bool(uint64_t done, uint64_t total)>;
// Told every picture and sound chunk in file order, empty ones included; false stops it.
using ChunkSink = std::function<bool(const AviChunk&)>;

// Walks the chunks of the AVI at fd from the first chunk of its movie list (moviData: the
// offset just past "LIST....movi"), knowing its streams' kinds in stream order. Any thread.
WalkResult WalkAviChunks(int fd, uint64_t moviData, const std::vector<StreamKind>& streams,
                         const ChunkSink& onChunk, const WalkProgress& keepGoing);

}  // namespace orv::repair
