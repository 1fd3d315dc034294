// Packed 4:2:2 camera frames (YUYV, UYVY) to bottom-up BGR bitmap rows.
//
// BT.601 in limited range (luma 16-235, chroma 16-240 around 128) to full
// range RGB:
//   R = 255/219 (Y - 16) + 255/224 * 1.402 (V - 128)
//   G = 255/219 (Y - 16) - 255/224 * 1.772 * 0.114 / 0.587 (U - 128)
//                        - 255/224 * 1.402 * 0.299 / 0.587 (V - 128)
//   B = 255/219 (Y - 16) + 255/224 * 1.772 (U - 128)
// each pixel with the U and V of its pair. The coefficients are held in
// fixed point (13 fraction bits: each fits a signed 16-bit factor) and each
// sum rounded once, so every channel is within one level of the formula.
// Both pixels of a pair share the chroma terms. Processors with SSSE3 take
// eight pixels per step (multiply-adds in 32 bits, saturating packs for the
// clamp, byte shuffles to interleave B, G, R), those with AVX2 sixteen;
// others, and the rest of a row, one pair at a time with the same arithmetic.
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TX_PACKED_YUV_SSSE3 1
#endif

#include "convert_internal.h"

namespace v4l2 {

namespace {

constexpr int kShift = 13;
constexpr int kHalf = 1 << (kShift - 1);

constexpr int fixed(double value)
{
    return int(value * (1 << kShift) + 0.5);
}

constexpr int kLuma = fixed(255.0 / 219.0);
constexpr int kRedV = fixed(255.0 / 224.0 * 1.402);
constexpr int kGreenU = fixed(255.0 / 224.0 * 1.772 * 0.114 / 0.587);
constexpr int kGreenV = fixed(255.0 / 224.0 * 1.402 * 0.299 / 0.587);
constexpr int kBlueU = fixed(255.0 / 224.0 * 1.772);

inline uint8_t toByte(int value)
{
    value >>= kShift;
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Pairs [first, pairs) of a row; the template gives the byte positions of
// Y0, U, Y1, V.
template <int Y0, int U, int Y1, int V>
void convertPairs(const uint8_t* src, int first, int pairs, uint8_t* out)
{
    for (int i = first; i < pairs; ++i) {
        const uint8_t* s = src + 4 * i;
        uint8_t* d = out + 6 * i;
        const int u = s[U] - 128;
        const int v = s[V] - 128;
        const int red = kRedV * v + kHalf;
        const int green = kHalf - kGreenU * u - kGreenV * v;
        const int blue = kBlueU * u + kHalf;
        const int luma0 = kLuma * (s[Y0] - 16);
        const int luma1 = kLuma * (s[Y1] - 16);
        d[0] = toByte(luma0 + blue);
        d[1] = toByte(luma0 + green);
        d[2] = toByte(luma0 + red);
        d[3] = toByte(luma1 + blue);
        d[4] = toByte(luma1 + green);
        d[5] = toByte(luma1 + red);
    }
}

#ifdef TX_PACKED_YUV_SSSE3

// Eight pixels (four pairs) per step; returns the pairs done.
__attribute__((target("ssse3"))) int convertPairsSsse3(bool yuyv, const uint8_t* src, int pairs, uint8_t* out)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i lumaOffset = _mm_set1_epi16(16);
    const __m128i chromaOffset = _mm_set1_epi16(128);
    const __m128i lumaFactor = _mm_set1_epi32(kLuma); // (Y - 16, 0) pairs
    const __m128i redFactor = _mm_set1_epi32(int(uint32_t(kRedV) << 16)); // (U, V) -> kRedV V
    const __m128i greenFactor = _mm_set1_epi32(int(uint32_t(-kGreenV) << 16 | uint16_t(-kGreenU)));
    const __m128i blueFactor = _mm_set1_epi32(kBlueU);
    const __m128i half = _mm_set1_epi32(kHalf);
    const __m128i zero = _mm_setzero_si128();
    // B0..B7 G0..G7 in one register and R0..R7 in another, to 24 bytes B G R.
    const __m128i firstBg = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m128i firstR = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i lastBg = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i lastR = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    int i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128i lumaBytes = yuyv ? _mm_and_si128(packed, lowBytes) : _mm_srli_epi16(packed, 8);
        const __m128i chromaBytes = yuyv ? _mm_srli_epi16(packed, 8) : _mm_and_si128(packed, lowBytes);
        const __m128i luma = _mm_sub_epi16(lumaBytes, lumaOffset); // 8 x (Y - 16)
        const __m128i chroma = _mm_sub_epi16(chromaBytes, chromaOffset); // U0 V0 U1 V1 ...
        const __m128i lumaLow = _mm_madd_epi16(_mm_unpacklo_epi16(luma, zero), lumaFactor);
        const __m128i lumaHigh = _mm_madd_epi16(_mm_unpackhi_epi16(luma, zero), lumaFactor);
        // Per pair, then the same value for both pixels of the pair.
        const __m128i red = _mm_add_epi32(_mm_madd_epi16(chroma, redFactor), half);
        const __m128i green = _mm_add_epi32(_mm_madd_epi16(chroma, greenFactor), half);
        const __m128i blue = _mm_add_epi32(_mm_madd_epi16(chroma, blueFactor), half);
        auto channel = [&](__m128i term) {
            const __m128i low = _mm_srai_epi32(_mm_add_epi32(lumaLow, _mm_unpacklo_epi32(term, term)), kShift);
            const __m128i high = _mm_srai_epi32(_mm_add_epi32(lumaHigh, _mm_unpackhi_epi32(term, term)), kShift);
            return _mm_packus_epi16(_mm_packs_epi32(low, high),
                zero); // 8 bytes, clamped to 0-255
        };
        const __m128i b = channel(blue);
        const __m128i g = channel(green);
        const __m128i r = channel(red);
        const __m128i bg = _mm_unpacklo_epi64(b, g);
        uint8_t* d = out + 6 * i;
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(bg, firstBg), _mm_shuffle_epi8(r, firstR)));
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_shuffle_epi8(bg, lastBg), _mm_shuffle_epi8(r, lastR)));
    }
    return i;
}

// One channel's eight bytes per lane: luma (rounding included) plus the pair's
// chroma term, shifted down and clamped to 0-255 by the saturating packs.
__attribute__((target("avx2"))) inline __m256i channelAvx2(__m256i lumaLow, __m256i lumaHigh, __m256i term)
{
    const __m256i low = _mm256_srai_epi32(_mm256_add_epi32(lumaLow, _mm256_unpacklo_epi32(term, term)), kShift);
    const __m256i high = _mm256_srai_epi32(_mm256_add_epi32(lumaHigh, _mm256_unpackhi_epi32(term, term)), kShift);
    return _mm256_packus_epi16(_mm256_packs_epi32(low, high), _mm256_setzero_si256());
}

// Sixteen pixels per step, as two independent halves of eight: every
// operation above keeps to its 128-bit lane.
__attribute__((target("avx2"))) int convertPairsAvx2(bool yuyv, const uint8_t* src, int pairs, uint8_t* out)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i lumaOffset = _mm256_set1_epi16(16);
    const __m256i chromaOffset = _mm256_set1_epi16(128);
    const __m256i lumaFactor = _mm256_set1_epi32(kLuma);
    const __m256i redFactor = _mm256_set1_epi32(int(uint32_t(kRedV) << 16));
    const __m256i greenFactor = _mm256_set1_epi32(int(uint32_t(-kGreenV) << 16 | uint16_t(-kGreenU)));
    const __m256i blueFactor = _mm256_set1_epi32(kBlueU);
    const __m256i half = _mm256_set1_epi32(kHalf);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i firstBg = _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5, 0, 8, -1, 1, 9,
                                             -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m256i firstR = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, -1, 0, -1,
                                            -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m256i lastBg = _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, 13, -1, 6,
                                            14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i lastR = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, -1,
                                           6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    int i = 0;
    for (; i + 8 <= pairs; i += 8) {
        const __m256i packed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        const __m256i lumaBytes = yuyv ? _mm256_and_si256(packed, lowBytes) : _mm256_srli_epi16(packed, 8);
        const __m256i chromaBytes = yuyv ? _mm256_srli_epi16(packed, 8) : _mm256_and_si256(packed, lowBytes);
        const __m256i luma = _mm256_sub_epi16(lumaBytes, lumaOffset);
        const __m256i chroma = _mm256_sub_epi16(chromaBytes, chromaOffset);
        const __m256i lumaLow = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(luma, zero), lumaFactor), half);
        const __m256i lumaHigh =
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(luma, zero), lumaFactor), half);
        const __m256i red = _mm256_madd_epi16(chroma, redFactor);
        const __m256i green = _mm256_madd_epi16(chroma, greenFactor);
        const __m256i blue = _mm256_madd_epi16(chroma, blueFactor);
        const __m256i b = channelAvx2(lumaLow, lumaHigh, blue);
        const __m256i g = channelAvx2(lumaLow, lumaHigh, green);
        const __m256i r = channelAvx2(lumaLow, lumaHigh, red);
        const __m256i bg = _mm256_unpacklo_epi64(b, g);
        const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(bg, firstBg), _mm256_shuffle_epi8(r, firstR));
        const __m256i last = _mm256_or_si256(_mm256_shuffle_epi8(bg, lastBg), _mm256_shuffle_epi8(r, lastR));
        uint8_t* d = out + 6 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(last, 1));
    }
    return i;
}

enum class Simd { None, Ssse3, Avx2 };

Simd bestSimd()
{
    static const Simd best = __builtin_cpu_supports("avx2")    ? Simd::Avx2
                             : __builtin_cpu_supports("ssse3") ? Simd::Ssse3
                                                               : Simd::None;
    return best;
}

#endif

}  // namespace

void convertPackedYuv(bool yuyv, const uint8_t* src, int width, int height, uint8_t* dst, size_t stride)
{
    const int pairs = width / 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = src + size_t(y) * size_t(width) * 2;
        uint8_t* out = dst + size_t(height - 1 - y) * stride;
        int done = 0;
#ifdef TX_PACKED_YUV_SSSE3
        const Simd simd = bestSimd();
        if (simd == Simd::Avx2)
            done = convertPairsAvx2(yuyv, row, pairs, out);
        if (simd != Simd::None)
            done += convertPairsSsse3(yuyv, row + 4 * done, pairs - done, out + 6 * done);
#endif
        if (yuyv)
            convertPairs<0, 1, 2, 3>(row, done, pairs, out);
        else
            convertPairs<1, 0, 3, 2>(row, done, pairs, out);
    }
}

}  // namespace v4l2
