// Chunk reversal: 48 bytes are three 16-byte vectors; output byte q of the
// reversed chunk is byte ((P - 1 - q / N) N + q % N) of the input, P = 48 / N
// pixels of N bytes, and each output vector is gathered from the three input
// vectors with one byte shuffle (pshufb) each.
#include "pixel_reverse.h"

#include <array>

#include "TxCpu.hpp"

namespace tx::images {

namespace {

// Three 16-byte vectors; only pixel sizes that divide this evenly can be reversed chunk by chunk.
constexpr int kChunkBytes = 48;
constexpr int kMaxPixelBytes = 8;

using Mask = std::array<int8_t, 16>;
using ChunkMasks = std::array<std::array<Mask, 3>, 3>;  // [output part][input part]

// For each output vector and input vector, builds shuffle indices; bytes that come from another
// input vector get 0x80, which makes pshufb write zero, so OR-ing the three shuffles selects
// exactly one source byte. E.g. N = 3: q = 0 takes source 45, byte 13 of the third vector.
constexpr ChunkMasks masksFor(int pixelBytes)
{
    ChunkMasks masks{};
    // Sizes that do not divide 48 keep empty masks; reverseChunkPixels returns 0 for them, so
    // these entries are not reached through it.
    if (pixelBytes == 0 || kChunkBytes % pixelBytes != 0)
        return masks;
    const int pixels = kChunkBytes / pixelBytes;
    for (int out = 0; out < 3; ++out)
        for (int k = 0; k < 16; ++k) {
            const int q = 16 * out + k;
            const int source = (pixels - 1 - q / pixelBytes) * pixelBytes + q % pixelBytes;
            for (int in = 0; in < 3; ++in)
                masks[out][in][k] = source / 16 == in ? static_cast<int8_t>(source % 16) : static_cast<int8_t>(0x80);
        }
    return masks;
}

// Indexed directly by pixel size and computed at compile time.
constexpr std::array<ChunkMasks, kMaxPixelBytes + 1> kMasks = {masksFor(0), masksFor(1), masksFor(2),
                                                                masksFor(3), masksFor(4), masksFor(5),
                                                                masksFor(6), masksFor(7), masksFor(8)};

struct Chunk {
    __m128i v[3];
};

TX_TARGET_SSSE3 inline Chunk load(const uint8_t* p)
{
    return {{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))}};
}

TX_TARGET_SSSE3 inline void storeReversed(const Chunk& c, uint8_t* p, const ChunkMasks& m)
{
    for (int out = 0; out < 3; ++out) {
        __m128i v = _mm_setzero_si128();
        for (int in = 0; in < 3; ++in)
            v = _mm_or_si128(v, _mm_shuffle_epi8(c.v[in], _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                                m[out][in].data()))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * out), v);
    }
}

TX_TARGET_SSSE3 void exchangeSsse3(uint8_t* a, uint8_t* b, size_t pixelBytes)
{
    const ChunkMasks& m = kMasks[pixelBytes];
    // Both chunks are loaded before either store, which is what lets a and b be the same chunk.
    const Chunk ca = load(a), cb = load(b);
    storeReversed(cb, a, m);
    storeReversed(ca, b, m);
}

TX_TARGET_SSSE3 void reverseSsse3(const uint8_t* in, uint8_t* out, size_t pixelBytes)
{
    storeReversed(load(in), out, kMasks[pixelBytes]);
}

}  // namespace

uint32_t reverseChunkPixels(size_t pixelBytes)
{
    // Callers need a nonzero count from here before calling the chunk functions, which check
    // neither the processor nor the size.
    if (!tx::cpu::hasSsse3() || pixelBytes == 0 || pixelBytes > kMaxPixelBytes || kChunkBytes % pixelBytes != 0)
        return 0;
    // E.g. 3-byte pixels give 16 per chunk and 8-byte pixels 6.
    return static_cast<uint32_t>(kChunkBytes / pixelBytes);
}

void exchangeReversedChunks(uint8_t* a, uint8_t* b, size_t pixelBytes)
{
    exchangeSsse3(a, b, pixelBytes);
}

void reverseChunk(const uint8_t* in, uint8_t* out, size_t pixelBytes)
{
    reverseSsse3(in, out, pixelBytes);
}

}  // namespace tx::images
