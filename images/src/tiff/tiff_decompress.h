// The decompressors of TIFF chunks. Each fills at most the output block and
// returns how many bytes it wrote; malformed input simply ends the output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx::tiff {

// LZW as TIFF uses it: codes most significant bit first from 9 to 12 bits,
// Clear 256, End of Information 257, the code width growing one code early.
size_t decodeLzw(const uint8_t* input, size_t inputBytes, uint8_t* output, size_t outputBytes);

// PackBits: literal runs of n + 1 bytes, repeats of 1 - n copies.
size_t decodePackBits(const uint8_t* input, size_t inputBytes, uint8_t* output, size_t outputBytes);

// The most output one input byte can give: worst cases of the two coders,
// used to refuse pictures their data cannot possibly fill.
constexpr uint64_t kLzwMaxExpansion = 2048;   // a full table of ever longer strings
constexpr uint64_t kPackBitsMaxExpansion = 64;  // two bytes for 128 copies

}  // namespace tx::tiff
