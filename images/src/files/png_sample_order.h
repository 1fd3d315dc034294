// PNG stores 16-bit samples most significant byte first; images hold them in
// the machine's (little-endian) order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx::files {

// Swaps the two bytes of each of count 16-bit samples.
inline void swapSampleBytes(uint8_t* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t first = samples[2 * i];
        samples[2 * i] = samples[2 * i + 1];
        samples[2 * i + 1] = first;
    }
}

}  // namespace tx::files
