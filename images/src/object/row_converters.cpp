// The fixed 8-bit row converters between gray, RGB and 8-bit indexed RGB with
// default ranges: the common cases, kept off the floating-point path.
//
// Gray from RGB is the integer luma (299 R + 587 G + 114 B + 500) / 1000.
// Interleaved rows, by far the most common, go to the vector kernels.
#include <cstring>

#include "image_internal.h"
#include "simd_rows.h"

namespace {

// White (255, 255, 255) gives (255000 + 500) / 1000 = 255.
inline uint8_t luma(uint32_t r, uint32_t g, uint32_t b)
{
    return tx::images::luma8(r, g, b);
}

// Palettes shorter than 256 entries read as black beyond their end.
struct PaletteTable {
    // Three bytes per entry in palette order; all 256 entries exist, so any 8-bit index reads
    // inside the table.
    uint8_t rgb[256][3];
    // Luma of each entry, filled only when requested.
    uint8_t gray[256];
};

void buildTable(const void* pPalette, int32_t paletteLength, PaletteTable& table, bool withGray)
{
    // Zeroing first is what makes entries past the palette's end read as black.
    std::memset(&table, 0, sizeof table);
    // Clamps the length to 0..256, so a negative length gives an all-black table and longer
    // palettes are cut to 256 entries.
    const int32_t n = paletteLength < 0 ? 0 : (paletteLength > 256 ? 256 : paletteLength);
    if (pPalette != nullptr && n > 0)
        std::memcpy(table.rgb, pPalette, static_cast<size_t>(n) * 3);
    if (withGray)
        for (int i = 0; i < 256; ++i)
            table.gray[i] = luma(table.rgb[i][0], table.rgb[i][1], table.rgb[i][2]);
}

}  // namespace

// Steps are byte distances between pixels; the palette and length arguments go unused.
extern "C" TxResultCode TxRowGrayscaleToRgb(void* const* arDstChannels, int32_t dstStep, const void*, int32_t,
                                            const void* const* arSrcChannels, int32_t srcStep, const void*,
                                            int32_t, uint32_t pixelCount)
{
    const auto* s = static_cast<const uint8_t*>(arSrcChannels[0]);
    auto* r = static_cast<uint8_t*>(arDstChannels[0]);
    auto* g = static_cast<uint8_t*>(arDstChannels[1]);
    auto* b = static_cast<uint8_t*>(arDstChannels[2]);
    // Fast path when the source is packed and the three destination channels form one interleaved
    // RGB row; anything else, planar destinations included, uses the strided loop.
    if (dstStep == 3 && srcStep == 1 && g == r + 1 && b == r + 2) {
        tx::images::gray8ToRgb8(s, r, pixelCount);
        return TX_OK;
    }
    for (uint32_t i = 0; i < pixelCount; ++i) {
        const uint8_t v = s[static_cast<size_t>(i) * srcStep];
        const size_t at = static_cast<size_t>(i) * dstStep;
        r[at] = v;
        g[at] = v;
        b[at] = v;
    }
    return TX_OK;
}

extern "C" TxResultCode TxRowRgbToGrayscale(void* const* arDstChannels, int32_t dstStep, const void*, int32_t,
                                            const void* const* arSrcChannels, int32_t srcStep, const void*,
                                            int32_t, uint32_t pixelCount)
{
    auto* d = static_cast<uint8_t*>(arDstChannels[0]);
    const auto* r = static_cast<const uint8_t*>(arSrcChannels[0]);
    const auto* g = static_cast<const uint8_t*>(arSrcChannels[1]);
    const auto* b = static_cast<const uint8_t*>(arSrcChannels[2]);
    // The same test as in TxRowGrayscaleToRgb, with source and destination swapped.
    if (srcStep == 3 && dstStep == 1 && g == r + 1 && b == r + 2) {
        tx::images::rgb8ToGray8(r, d, pixelCount);
        return TX_OK;
    }
    for (uint32_t i = 0; i < pixelCount; ++i) {
        const size_t at = static_cast<size_t>(i) * srcStep;
        // Each gray byte is the integer luma of the pixel's three channels, computed per pixel.
        d[static_cast<size_t>(i) * dstStep] = luma(r[at], g[at], b[at]);
    }
    return TX_OK;
}

extern "C" TxResultCode TxRowRgbIndexed8ToRgb(void* const* arDstChannels, int32_t dstStep, const void*, int32_t,
                                              const void* const* arSrcChannels, int32_t srcStep,
                                              const void* pSrcPalette, int32_t srcPaletteLength,
                                              uint32_t pixelCount)
{
    PaletteTable table;
    // The palette is copied into a fixed table on each call, so indexes past the palette read
    // black instead of reading beyond it.
    buildTable(pSrcPalette, srcPaletteLength, table, false);
    const auto* s = static_cast<const uint8_t*>(arSrcChannels[0]);
    auto* r = static_cast<uint8_t*>(arDstChannels[0]);
    auto* g = static_cast<uint8_t*>(arDstChannels[1]);
    auto* b = static_cast<uint8_t*>(arDstChannels[2]);
    if (dstStep == 3 && srcStep == 1 && g == r + 1 && b == r + 2) {
        for (uint32_t i = 0; i < pixelCount; ++i)
            std::memcpy(r + 3 * static_cast<size_t>(i), table.rgb[s[i]], 3);
        return TX_OK;
    }
    for (uint32_t i = 0; i < pixelCount; ++i) {
        const uint8_t* entry = table.rgb[s[static_cast<size_t>(i) * srcStep]];
        const size_t at = static_cast<size_t>(i) * dstStep;
        r[at] = entry[0];
        g[at] = entry[1];
        b[at] = entry[2];
    }
    return TX_OK;
}

extern "C" TxResultCode TxRowRgbIndexed8ToGrayscale(void* const* arDstChannels, int32_t dstStep, const void*,
                                                    int32_t, const void* const* arSrcChannels, int32_t srcStep,
                                                    const void* pSrcPalette, int32_t srcPaletteLength,
                                                    uint32_t pixelCount)
{
    PaletteTable table;
    // Builds the gray column too, so each pixel costs one table lookup and no per-pixel luma.
    buildTable(pSrcPalette, srcPaletteLength, table, true);
    const auto* s = static_cast<const uint8_t*>(arSrcChannels[0]);
    auto* d = static_cast<uint8_t*>(arDstChannels[0]);
    // No interleaved fast path here: one channel in and one out, at any step.
    for (uint32_t i = 0; i < pixelCount; ++i)
        d[static_cast<size_t>(i) * dstStep] = table.gray[s[static_cast<size_t>(i) * srcStep]];
    return TX_OK;
}
