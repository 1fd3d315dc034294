// simd_rows.h - the 8-bit row kernels behind the common conversions, written
// with SSSE3 and AVX2 and chosen once by what the processor offers; every
// kernel handles any length (the tail pixel by pixel) and gives exactly the
// results of its plain C++ form.
#pragma once

#include <cstdint>

namespace tx::images {

// Gray from red, green and blue weighs them 299, 587 and 114 thousandths, in
// every conversion: rounded integers for 8-bit samples, doubles for the others.
constexpr int kLumaRed = 299;
constexpr int kLumaGreen = 587;
constexpr int kLumaBlue = 114;
constexpr int kLumaTotal = 1000;

// gray = (299 R + 587 G + 114 B + 500) / 1000 of interleaved R, G, B bytes.
void rgb8ToGray8(const uint8_t* rgb, uint8_t* gray, uint32_t count);
// R = G = B = gray.
void gray8ToRgb8(const uint8_t* gray, uint8_t* rgb, uint32_t count);
// Interleaved R, G, B bytes into three planes and back.
void split3x8(const uint8_t* rgb, uint8_t* r, uint8_t* g, uint8_t* b, uint32_t count);
void merge3x8(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* rgb, uint32_t count);

// The luma of one pixel, exactly as the kernels compute it: the division by
// 1000 is ((s >> 3) * 33555) >> 22, exact for every s below 2^18.
inline uint8_t luma8(uint32_t r, uint32_t g, uint32_t b)
{
    const uint32_t s = kLumaRed * r + kLumaGreen * g + kLumaBlue * b + kLumaTotal / 2;
    return static_cast<uint8_t>(((s >> 3) * 33555) >> 22);
}

}  // namespace tx::images
