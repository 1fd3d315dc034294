// The 8-bit row kernels in SSSE3 and AVX2.
//
// Sixteen interleaved RGB pixels are 48 bytes in three 16-byte vectors; byte
// shuffles (pshufb) gather each channel from the three and scatter channels back.
// The shuffle masks are computed from the byte positions: pixel j's channel c is
// byte 3 j + c of the 48. AVX2 runs the same shuffles on two groups of sixteen
// pixels at once, one group per 128-bit lane.
//
// Luma: s = 299 R + 587 G + 114 B + 500 is formed with pmaddwd on 16-bit
// (R, G) and (B, 1) pairs, then s / 1000 = (((s >> 3) * 33555) >> 16) >> 6 with
// a 16-bit high multiply; exact for every s below 2^18.
#include "simd_rows.h"

#include <array>

#include "TxCpu.hpp"

namespace tx::images {

namespace {

// Provides 8-bit row kernels over interleaved RGB: luma from RGB to gray, gray repeated into RGB,
// and splitting pixels into three planes and merging them back. Each public function runs the AVX2
// kernel on blocks of 32 pixels when the CPU has AVX2, then the SSSE3 kernel on blocks of 16, then
// a scalar loop on the rest. Each kernel returns how many pixels it finished. The shuffle masks
// are built at compile time into constant tables, and AVX2 uses each 16-byte mask in both lanes.
// kZeroLane has the high bit set, which makes pshufb write a zero byte.
constexpr int8_t kZeroLane = static_cast<int8_t>(0x80);

using Mask = std::array<int8_t, 16>;

// Picks channel `channel` of pixels 0..15 out of input vector `part` (0..2).
constexpr Mask gatherMask(int channel, int part)
{
    // Example: channel 1 sits at bytes 1, 4, 7, 10 and 13 of part 0, which feed pixels 0 to 4;
    // pixel 5's byte is position 16, byte 0 of part 1. Positions in other parts get kZeroLane, so
    // OR-ing the three shuffles fills each pixel from exactly one part.
    Mask m{};
    for (int j = 0; j < 16; ++j) {
        const int position = 3 * j + channel;
        m[j] = position / 16 == part ? static_cast<int8_t>(position % 16) : kZeroLane;
    }
    return m;
}

// Fills output vector `part` (0..2) with the bytes that come from channel `channel`.
constexpr Mask scatterMask(int channel, int part)
{
    Mask m{};
    for (int k = 0; k < 16; ++k) {
        // Output byte k of part p is position 16 p + k. Its channel is the position mod 3 and its
        // pixel the position divided by 3, so part 1 byte 0 is position 16, the green of pixel 5.
        const int position = 16 * part + k;
        m[k] = position % 3 == channel ? static_cast<int8_t>(position / 3) : kZeroLane;
    }
    return m;
}

// Gray replicated: output byte k of `part` is gray pixel (16 part + k) / 3.
constexpr Mask replicateMask(int part)
{
    Mask m{};
    for (int k = 0; k < 16; ++k)
        m[k] = static_cast<int8_t>((16 * part + k) / 3);
    return m;
}

template <class F>
constexpr std::array<std::array<Mask, 3>, 3> table(F f)
{
    // Evaluated at compile time; entry [a][b] holds f(a, b).
    std::array<std::array<Mask, 3>, 3> t{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            t[a][b] = f(a, b);
    return t;
}

constexpr auto kGather = table(gatherMask);    // [channel][part]
constexpr auto kScatter = table(scatterMask);  // [channel][part]
constexpr std::array<Mask, 3> kReplicate = {replicateMask(0), replicateMask(1), replicateMask(2)};

constexpr int16_t kWeightRed = kLumaRed;
constexpr int16_t kWeightGreen = kLumaGreen;
constexpr int16_t kWeightBlue = kLumaBlue;
constexpr int16_t kRounding = kLumaTotal / 2;
// 33555 exceeds int16, so it wraps when stored; the unsigned high multiply reads it back as 33555.
constexpr int16_t kDivideBy125 = static_cast<int16_t>(33555);  // used as unsigned

// ------------------------------------------------------------------ SSSE3

TX_TARGET_SSSE3 inline __m128i mask128(const Mask& m)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data()));
}

TX_TARGET_SSSE3 inline __m128i gather128(__m128i a, __m128i b, __m128i c, int channel)
{
    // Each shuffle takes the channel bytes found in one input and zeroes the rest, so the OR of
    // the three holds the channel for all 16 pixels.
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask128(kGather[channel][0])),
                                     _mm_shuffle_epi8(b, mask128(kGather[channel][1]))),
                        _mm_shuffle_epi8(c, mask128(kGather[channel][2])));
}

TX_TARGET_SSSE3 inline __m128i scatter128(__m128i r, __m128i g, __m128i b, int part)
{
    // Each byte of output part comes from r, g or b according to its channel; the other two
    // shuffles leave that byte zero.
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, mask128(kScatter[0][part])),
                                     _mm_shuffle_epi8(g, mask128(kScatter[1][part]))),
                        _mm_shuffle_epi8(b, mask128(kScatter[2][part])));
}

// Luma of four pixels from their 16-bit (R, G) and (B, 1) pairs.
TX_TARGET_SSSE3 inline __m128i lumaSum128(__m128i rg, __m128i b1)
{
    // pmaddwd multiplies 16-bit pairs and adds each pair: (R, G) by (299, 587) and (B, 1) by (114,
    // 500), so the two sums total 299 R + 587 G + 114 B + 500. The shift by 3 starts the division
    // by 1000 and leaves at most 31937, which fits the signed 16-bit pack that follows.
    const __m128i wrg = _mm_set1_epi32((static_cast<int32_t>(kWeightGreen) << 16) | kWeightRed);
    const __m128i wb1 = _mm_set1_epi32((static_cast<int32_t>(kRounding) << 16) | kWeightBlue);
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(rg, wrg), _mm_madd_epi16(b1, wb1)), 3);
}

TX_TARGET_SSSE3 __m128i luma128(__m128i r, __m128i g, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    // Bytes are paired with G and with the constant 1, then widened with zero to 16 bits; s0
    // covers pixels 0..3, s1 4..7, s2 8..11 and s3 12..15.
    const __m128i rgLow = _mm_unpacklo_epi8(r, g), rgHigh = _mm_unpackhi_epi8(r, g);
    const __m128i b1Low = _mm_unpacklo_epi8(b, one), b1High = _mm_unpackhi_epi8(b, one);
    const __m128i s0 = lumaSum128(_mm_unpacklo_epi8(rgLow, zero), _mm_unpacklo_epi8(b1Low, zero));
    const __m128i s1 = lumaSum128(_mm_unpackhi_epi8(rgLow, zero), _mm_unpackhi_epi8(b1Low, zero));
    const __m128i s2 = lumaSum128(_mm_unpacklo_epi8(rgHigh, zero), _mm_unpacklo_epi8(b1High, zero));
    const __m128i s3 = lumaSum128(_mm_unpackhi_epi8(rgHigh, zero), _mm_unpackhi_epi8(b1High, zero));
    const __m128i divide = _mm_set1_epi16(kDivideBy125);
    // Signed packing keeps pixel order and cannot saturate here. The high multiply and the shift
    // by 6 finish the division; for white, s = 255500, s >> 3 = 31937, (31937 * 33555) >> 16 =
    // 16352, and >> 6 gives 255.
    const __m128i low = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(s0, s1), divide), 6);
    const __m128i high = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(s2, s3), divide), 6);
    // Results are at most 255, so the unsigned pack only narrows them.
    return _mm_packus_epi16(low, high);
}

TX_TARGET_SSSE3 uint32_t rgbToGraySsse3(const uint8_t* rgb, uint8_t* gray, uint32_t count)
{
    uint32_t i = 0;
    // Each pass reads 48 bytes (16 pixels) and writes 16 gray bytes.
    for (; i + 16 <= count; i += 16, rgb += 48, gray += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
        const __m128i y = luma128(gather128(a, b, c, 0), gather128(a, b, c, 1), gather128(a, b, c, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gray), y);
    }
    return i;
}

TX_TARGET_SSSE3 uint32_t grayToRgbSsse3(const uint8_t* gray, uint8_t* rgb, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16, gray += 16, rgb += 48) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray));
        // Three shuffles of the same 16 gray bytes give the 48 output bytes, each gray value three
        // times.
        for (int part = 0; part < 3; ++part)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 16 * part),
                             _mm_shuffle_epi8(g, mask128(kReplicate[part])));
    }
    return i;
}

TX_TARGET_SSSE3 uint32_t split3Ssse3(const uint8_t* rgb, uint8_t* r, uint8_t* g, uint8_t* b,
                                     uint32_t count)
{
    uint32_t i = 0;
    // The planes are indexed by i while rgb advances 48 bytes per pass.
    for (; i + 16 <= count; i += 16, rgb += 48) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), gather128(x, y, z, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), gather128(x, y, z, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), gather128(x, y, z, 2));
    }
    return i;
}

TX_TARGET_SSSE3 uint32_t merge3Ssse3(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                     uint8_t* rgb, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16, rgb += 48) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        for (int part = 0; part < 3; ++part)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 16 * part), scatter128(x, y, z, part));
    }
    return i;
}

// ------------------------------------------------------------------- AVX2

TX_TARGET_AVX2 inline __m256i mask256(const Mask& m)
{
    // vpshufb shuffles within each 128-bit lane, so the same 16-byte mask goes into both lanes.
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data())));
}

// Two 16-byte blocks, one per lane.
TX_TARGET_AVX2 inline __m256i loadLanes(const uint8_t* low, const uint8_t* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

TX_TARGET_AVX2 inline __m256i gather256(__m256i a, __m256i b, __m256i c, int channel)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, mask256(kGather[channel][0])),
                                           _mm256_shuffle_epi8(b, mask256(kGather[channel][1]))),
                           _mm256_shuffle_epi8(c, mask256(kGather[channel][2])));
}

TX_TARGET_AVX2 inline __m256i scatter256(__m256i r, __m256i g, __m256i b, int part)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, mask256(kScatter[0][part])),
                                           _mm256_shuffle_epi8(g, mask256(kScatter[1][part]))),
                           _mm256_shuffle_epi8(b, mask256(kScatter[2][part])));
}

// Loads 32 interleaved pixels as three vectors, pixels 0..15 in the low lanes.
TX_TARGET_AVX2 inline void loadPixels(const uint8_t* rgb, __m256i& a, __m256i& b, __m256i& c)
{
    // Low lanes get bytes 0..47 (pixels 0..15) and high lanes bytes 48..95 (pixels 16..31), so the
    // 16-byte masks apply unchanged in each lane.
    a = loadLanes(rgb, rgb + 48);
    b = loadLanes(rgb + 16, rgb + 64);
    c = loadLanes(rgb + 32, rgb + 80);
}

// Stores three vectors whose low lanes hold bytes 0..47 and high lanes 48..95.
TX_TARGET_AVX2 inline void storePixels(uint8_t* rgb, __m256i o0, __m256i o1, __m256i o2)
{
    // The lanes are regrouped into consecutive 32-byte stores. 0x20 joins the low lanes of o0 and
    // o1 (bytes 0..31). 0x30 joins o2's low lane and o0's high lane (bytes 32..63). 0x31 joins the
    // high lanes of o1 and o2 (bytes 64..95).
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb), _mm256_permute2x128_si256(o0, o1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb + 32), _mm256_permute2x128_si256(o2, o0, 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb + 64), _mm256_permute2x128_si256(o1, o2, 0x31));
}

TX_TARGET_AVX2 inline __m256i lumaSum256(__m256i rg, __m256i b1)
{
    const __m256i wrg = _mm256_set1_epi32((static_cast<int32_t>(kWeightGreen) << 16) | kWeightRed);
    const __m256i wb1 = _mm256_set1_epi32((static_cast<int32_t>(kRounding) << 16) | kWeightBlue);
    // Same pairs and weights as lumaSum128, applied to every 32-bit element of both lanes.
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, wrg), _mm256_madd_epi16(b1, wb1)), 3);
}

TX_TARGET_AVX2 __m256i luma256(__m256i r, __m256i g, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i rgLow = _mm256_unpacklo_epi8(r, g), rgHigh = _mm256_unpackhi_epi8(r, g);
    const __m256i b1Low = _mm256_unpacklo_epi8(b, one), b1High = _mm256_unpackhi_epi8(b, one);
    const __m256i s0 = lumaSum256(_mm256_unpacklo_epi8(rgLow, zero), _mm256_unpacklo_epi8(b1Low, zero));
    const __m256i s1 = lumaSum256(_mm256_unpackhi_epi8(rgLow, zero), _mm256_unpackhi_epi8(b1Low, zero));
    const __m256i s2 = lumaSum256(_mm256_unpacklo_epi8(rgHigh, zero), _mm256_unpacklo_epi8(b1High, zero));
    const __m256i s3 = lumaSum256(_mm256_unpackhi_epi8(rgHigh, zero), _mm256_unpackhi_epi8(b1High, zero));
    const __m256i divide = _mm256_set1_epi16(kDivideBy125);
    // Unpacking and packing stay within lanes, so each lane repeats the SSSE3 steps on its 16
    // pixels, and the result holds pixels 0..15 then 16..31, matching the input lanes.
    const __m256i low = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_packs_epi32(s0, s1), divide), 6);
    const __m256i high = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_packs_epi32(s2, s3), divide), 6);
    return _mm256_packus_epi16(low, high);
}

TX_TARGET_AVX2 uint32_t rgbToGrayAvx2(const uint8_t* rgb, uint8_t* gray, uint32_t count)
{
    uint32_t i = 0;
    // Blocks of 32 pixels, 96 RGB bytes each.
    for (; i + 32 <= count; i += 32, rgb += 96, gray += 32) {
        __m256i a, b, c;
        loadPixels(rgb, a, b, c);
        const __m256i y = luma256(gather256(a, b, c, 0), gather256(a, b, c, 1), gather256(a, b, c, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gray), y);
    }
    return i;
}

TX_TARGET_AVX2 uint32_t grayToRgbAvx2(const uint8_t* gray, uint8_t* rgb, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32, gray += 32, rgb += 96) {
        const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gray));
        // The repeated gray bytes come out split by lane, pixels 0..15 in the low lanes, and
        // storePixels writes them in byte order.
        storePixels(rgb, _mm256_shuffle_epi8(g, mask256(kReplicate[0])), _mm256_shuffle_epi8(g, mask256(kReplicate[1])),
                    _mm256_shuffle_epi8(g, mask256(kReplicate[2])));
    }
    return i;
}

TX_TARGET_AVX2 uint32_t split3Avx2(const uint8_t* rgb, uint8_t* r, uint8_t* g, uint8_t* b,
                                   uint32_t count)
{
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32, rgb += 96) {
        __m256i x, y, z;
        loadPixels(rgb, x, y, z);
        // The gather results already hold pixels 0..31 in order, so each plane takes a plain
        // 32-byte store.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + i), gather256(x, y, z, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + i), gather256(x, y, z, 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + i), gather256(x, y, z, 2));
    }
    return i;
}

TX_TARGET_AVX2 uint32_t merge3Avx2(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                   uint8_t* rgb, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32, rgb += 96) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + i));
        const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        // scatter256 gives output part p of each 16-pixel group, one group per lane; storePixels
        // reorders them into 96 consecutive bytes.
        storePixels(rgb, scatter256(x, y, z, 0), scatter256(x, y, z, 1), scatter256(x, y, z, 2));
    }
    return i;
}

}  // namespace

void rgb8ToGray8(const uint8_t* rgb, uint8_t* gray, uint32_t count)
{
    uint32_t i = 0;
    // Each kernel resumes at i. After AVX2 fewer than 32 pixels remain, so SSSE3 takes at most one
    // block of 16 and the scalar loop takes the rest; count 50 splits into 32, 16 and 2.
    if (tx::cpu::hasAvx2())
        i = rgbToGrayAvx2(rgb, gray, count);
    if (tx::cpu::hasSsse3())
        i += rgbToGraySsse3(rgb + 3 * static_cast<size_t>(i), gray + i, count - i);
    for (; i < count; ++i)
        gray[i] = luma8(rgb[3 * static_cast<size_t>(i)], rgb[3 * static_cast<size_t>(i) + 1],
                        rgb[3 * static_cast<size_t>(i) + 2]);
}

void gray8ToRgb8(const uint8_t* gray, uint8_t* rgb, uint32_t count)
{
    uint32_t i = 0;
    if (tx::cpu::hasAvx2())
        i = grayToRgbAvx2(gray, rgb, count);
    if (tx::cpu::hasSsse3())
        i += grayToRgbSsse3(gray + i, rgb + 3 * static_cast<size_t>(i), count - i);
    for (; i < count; ++i) {
        uint8_t* p = rgb + 3 * static_cast<size_t>(i);
        p[0] = p[1] = p[2] = gray[i];
    }
}

void split3x8(const uint8_t* rgb, uint8_t* r, uint8_t* g, uint8_t* b, uint32_t count)
{
    uint32_t i = 0;
    // Same AVX2, SSSE3 and scalar order as rgb8ToGray8; the planes are indexed by i and the source
    // by 3 i.
    if (tx::cpu::hasAvx2())
        i = split3Avx2(rgb, r, g, b, count);
    if (tx::cpu::hasSsse3())
        i += split3Ssse3(rgb + 3 * static_cast<size_t>(i), r + i, g + i, b + i, count - i);
    for (; i < count; ++i) {
        const uint8_t* p = rgb + 3 * static_cast<size_t>(i);
        r[i] = p[0];
        g[i] = p[1];
        b[i] = p[2];
    }
}

void merge3x8(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* rgb, uint32_t count)
{
    uint32_t i = 0;
    // Same division of the work; merging writes 3 count bytes into rgb.
    if (tx::cpu::hasAvx2())
        i = merge3Avx2(r, g, b, rgb, count);
    if (tx::cpu::hasSsse3())
        i += merge3Ssse3(r + i, g + i, b + i, rgb + 3 * static_cast<size_t>(i), count - i);
    for (; i < count; ++i) {
        uint8_t* p = rgb + 3 * static_cast<size_t>(i);
        p[0] = r[i];
        p[1] = g[i];
        p[2] = b[i];
    }
}

}  // namespace tx::images
