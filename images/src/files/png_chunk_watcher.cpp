// Follows the chunk layout of the PNG bytes that libpng reads.
#include "files/png_chunk_watcher.h"

#include <algorithm>
#include <cstring>

namespace tx::files {

namespace {

// Compared with bytes 4 to 7 of a gathered header, where PNG stores the chunk type after the
// 4-byte length.
constexpr uint8_t kPaletteChunkType[4] = {'P', 'L', 'T', 'E'};
constexpr uint32_t kPaletteEntrySize = 3;

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

}  // namespace

// Starting at position 0 with nextChunk_ at 8, the 8 signature bytes are skipped; each 8-byte
// header is then gathered, possibly across several calls, and the chunk's data and CRC are
// skipped.
void PngChunkWatcher::see(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        if (position_ < nextChunk_) {
            // Inside the signature or a chunk's data and CRC: jump over it.
            const size_t skipped = static_cast<size_t>(std::min<uint64_t>(count, nextChunk_ - position_));
            position_ += skipped;
            bytes += skipped;
            count -= skipped;
            continue;
        }
        const size_t taken = std::min(count, kChunkHeaderSize - headerFill_);
        std::memcpy(header_ + headerFill_, bytes, taken);
        headerFill_ += taken;
        position_ += taken;
        bytes += taken;
        count -= taken;
        if (headerFill_ == kChunkHeaderSize)
            headerComplete();
    }
}

void PngChunkWatcher::headerComplete()
{
    const uint32_t length = bigEndian32(header_);
    // Only the first PLTE chunk counts; a later one is skipped like any other chunk.
    if (!paletteSeen_ && std::memcmp(header_ + 4, kPaletteChunkType, sizeof kPaletteChunkType) == 0) {
        paletteSeen_ = true;
        // A length of 768 gives 256 entries; 770 also gives 256, since the remainder is dropped.
        paletteEntries_ = length / kPaletteEntrySize;
    }
    // After the IHDR header ends at position 16 with a length of 13, the next header starts at 16
    // + 13 + 4 = 33.
    nextChunk_ = position_ + length + kChunkCrcSize;
    headerFill_ = 0;
}

}  // namespace tx::files
