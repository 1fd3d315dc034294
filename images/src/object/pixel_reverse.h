// pixel_reverse.h - reversing the pixel order of 48-byte chunks with byte
// shuffles, for pixels of 1, 2, 3, 4, 6 or 8 bytes (the sizes that divide 48).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx::images {

// Pixels per chunk for this pixel size, or 0 when chunks cannot be used here
// (another pixel size, or a processor without SSSE3).
uint32_t reverseChunkPixels(size_t pixelBytes);

// Exchanges chunk a with chunk b, each with its pixels in reverse order. a and b
// may be the same chunk (it is then reversed in place) but must not overlap otherwise.
void exchangeReversedChunks(uint8_t* a, uint8_t* b, size_t pixelBytes);

// out = in with its pixels in reverse order (one chunk; in and out do not overlap).
void reverseChunk(const uint8_t* in, uint8_t* out, size_t pixelBytes);

}  // namespace tx::images
