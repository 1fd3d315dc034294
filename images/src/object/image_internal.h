// image_internal.h - what the parts of the image library share behind TxImages.h:
// the image record, the decoded pixel-format fields, and the internal entry points
// (core constructor, value blocks, copy engine, palette rule, row kernels).
#pragma once

#include <cstdint>
#include <memory>

#include "TxCheck.hpp"
#include "TxImages.hpp"

// The image record behind a TxImage handle.
struct TxImage {
    int32_t PixelFormat;
    void* MinValue;
    void* MaxValue;
    void* Palette;
    int32_t PaletteLength;
    uint32_t Width;
    uint32_t Height;
    uint32_t Stride;
    float HorzResolution;
    float VertResolution;
    void* Planes[TX_IMAGE_MAX_PLANES];
    int32_t OwnsPixels;
};

namespace tx::images {

// The fields of a pixel-format code and the sizes derived from them.
struct FormatInfo {
    int colorModel;
    int alphaKind;
    int channelCount;
    int colorChannels;
    int sampleType;
    int bitsPerChannel;
    int indexBits;  // 0 when pixels hold sample values
    bool planar;
    bool indexed;
    int planeCount;
    int bitsPerPixel;     // of one plane
    int valueSize;        // bytes of one pixel's values, palette entry, min or max
    int bytesPerChannel;  // (bits per channel + 7) / 8
};

FormatInfo describe(TxPixelFormat pixelFormat);

// The code of one palette entry of an indexed format (the index field cleared).
constexpr TxPixelFormat entryFormat(TxPixelFormat pixelFormat)
{
    return pixelFormat & ~0x0F000000;
}

// Bytes a row of width pixels of bitsPerPixel needs, in 64 bits so that no
// width can wrap it around.
constexpr uint64_t minRowBytes(uint64_t width, int bitsPerPixel)
{
    return (width * static_cast<uint64_t>(bitsPerPixel) + 7) / 8;
}

// Rows padded to a multiple of 4 bytes.
constexpr uint64_t defaultStride(uint64_t width, int bitsPerPixel)
{
    return (width * static_cast<uint64_t>(bitsPerPixel) + 31) / 32 * 4;
}

// start + length <= limit, written so that it cannot wrap around.
constexpr bool fitsWithin(uint32_t start, uint32_t length, uint32_t limit)
{
    return start <= limit && length <= limit - start;
}

inline FormatInfo describe(const TxImage* image)
{
    return describe(image->PixelFormat);
}

}  // namespace tx::images

// Value blocks of a format (minimum, maximum); no argument checks.
TxResultCode TxPixelFormatCreateMinValue(void** ppValue, const void* pValue, TxPixelFormat pixelFormat);
TxResultCode TxPixelFormatCreateMaxValue(void** ppValue, const void* pValue, TxPixelFormat pixelFormat);
TxResultCode TxPixelFormatValuesEqual(const void* pValue1, const void* pValue2, TxPixelFormat pixelFormat,
                                      int* pResult);
TxResultCode TxPixelFormatIsDefaultMinValue(const void* pValue, TxPixelFormat pixelFormat, int* pResult);
TxResultCode TxPixelFormatIsDefaultMaxValue(const void* pValue, TxPixelFormat pixelFormat, int* pResult);

// The core constructor that every constructor ends in. srcPixelFormat 0 means
// "no source" (a palette is then the caller's or a default one).
TxResultCode TxImageCreateInternal(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                   const void* pPalette, int32_t paletteLength, uint32_t width, uint32_t height,
                                   uint32_t stride, float horzResolution, float vertResolution,
                                   void* const* arPlanes, int ownsPixels, TxPixelFormat srcPixelFormat,
                                   const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                                   int32_t srcPaletteLength, int* pPaletteGiven, TxImage** phImage);

// A new image holding a converted copy of a rectangle of caller planes.
TxResultCode TxImageCreateFromPlanesInternal(
    TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue, const void* pPalette,
    int32_t paletteLength, uint32_t width, uint32_t height, uint32_t stride, float horzResolution,
    float vertResolution, uint32_t dstX, uint32_t dstY, TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
    const void* pSrcMaxValue, const void* pSrcPalette, int32_t srcPaletteLength, int64_t srcStride,
    const void* const* arSrcPlanes, uint32_t srcX, uint32_t srcY, uint32_t copyWidth, uint32_t copyHeight,
    TxImage** phImage);

// The copy engine: a width x height rectangle between two plane sets, converting
// on the way. Strides may be negative.
TxResultCode TxPixelsCopyRectInternal(TxPixelFormat dstPixelFormat, const void* pDstMinValue,
                                      const void* pDstMaxValue, const void* pDstPalette, int32_t dstPaletteLength,
                                      int64_t dstStride, void* const* arDstPlanes, uint32_t dstX, uint32_t dstY,
                                      TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
                                      const void* pSrcMaxValue, const void* pSrcPalette, int32_t srcPaletteLength,
                                      int64_t srcStride, const void* const* arSrcPlanes, uint32_t srcX,
                                      uint32_t srcY, uint32_t width, uint32_t height, int forcePaletteMatch);

// The palette rule: a caller's palette, the source's converted, or a default one.
TxResultCode TxPaletteCreateInternal(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                     const void* pPalette, int32_t paletteLength, TxPixelFormat srcPixelFormat,
                                     const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                                     int32_t srcPaletteLength, void** ppPalette, int32_t* pPaletteLength,
                                     int* pFromCaller);

// Mirrors from one plane set to another of the same size and format (or in place
// when they are the same); planes hold rows of the given length.
TxResultCode TxPixelsFlipInternal(const TxImage* hSrcImage, TxImage* hDstImage, bool leftRight, bool topBottom);
