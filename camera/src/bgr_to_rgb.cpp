// The row conversion runs once per grabbed frame on the streaming thread.
// Where the processor has SSSE3 a byte shuffle swaps five pixels (15 bytes)
// per step; the rest of a row, and processors without it, take the plain loop.
#include "bgr_to_rgb.h"

#include <cstring>

#include "TxCpu.hpp"

namespace {

void swapRowScalar(const uint8_t* s, uint8_t* d, uint32_t from, uint32_t pixelBytes)
{
    for (uint32_t x = from; x + 3 <= pixelBytes; x += 3) {
        d[x] = s[x + 2];
        d[x + 1] = s[x + 1];
        d[x + 2] = s[x];
    }
}

#ifdef TX_CPU_X86
TX_TARGET_SSSE3 void convertShuffle(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                                    uint32_t stride)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    const uint32_t pixelBytes = 3 * width;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(height - 1 - y) * stride;
        uint8_t* d = dst + size_t(y) * stride;
        uint32_t x = 0;
        // Each step stores 16 bytes of which 15 are final; the next step
        // (or the plain loop) overwrites the 16th.
        for (; x + 16 <= pixelBytes; x += 15) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_shuffle_epi8(v, order));
        }
        swapRowScalar(s, d, x, pixelBytes);
        if (stride > pixelBytes)
            std::memcpy(d + pixelBytes, s + pixelBytes, stride - pixelBytes);
    }
}
#endif

}  // namespace

void ConvertBgrBottomUpToRgb(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t stride)
{
#ifdef TX_CPU_X86
    if (tx::cpu::hasSsse3()) {
        convertShuffle(src, dst, width, height, stride);
        return;
    }
#endif
    const uint32_t pixelBytes = 3 * width;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(height - 1 - y) * stride;
        uint8_t* d = dst + size_t(y) * stride;
        swapRowScalar(s, d, 0, pixelBytes);
        if (stride > pixelBytes)
            std::memcpy(d + pixelBytes, s + pixelBytes, stride - pixelBytes);
    }
}
