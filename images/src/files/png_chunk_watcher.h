// Follows the chunk layout of the PNG bytes that libpng reads, to learn what
// libpng does not tell: the real length of the palette chunk, which libpng
// cuts down to what the bit depth can index.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx::files {

class PngChunkWatcher {
public:
    // Takes the next bytes read from the start of the file, in order.
    void see(const uint8_t* bytes, size_t count);

    // Entries of the first PLTE chunk as the file stores it; 0 before one was seen.
    uint32_t paletteEntries() const { return paletteEntries_; }

private:
    static constexpr uint64_t kSignatureSize = 8;
    static constexpr size_t kChunkHeaderSize = 8;  // length and type
    static constexpr uint64_t kChunkCrcSize = 4;

    void headerComplete();

    uint64_t position_ = 0;
    uint64_t nextChunk_ = kSignatureSize;
    uint8_t header_[kChunkHeaderSize] = {};
    size_t headerFill_ = 0;
    uint32_t paletteEntries_ = 0;
    bool paletteSeen_ = false;
};

}  // namespace tx::files
