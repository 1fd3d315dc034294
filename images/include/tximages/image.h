/*
 * tximages/image.h - the image object of the Tarvex image library.
 *
 * Included through TxImages.h. Declares the pixel-format code and its named
 * formats, the TxImage handle with its constructors, getters, setters and
 * single-pixel access, pixel-format conversion of rows, image geometry (rectangle
 * copies, mirrors, quarter turns) and palettes.
 *
 * Pixel layout: rows are top-down in every plane; an interleaved pixel holds its
 * channels as R, G, B (or gray) with alpha last; 16-, 32- and 64-bit samples are
 * little-endian; 1-, 2- and 4-bit samples and palette indices are packed most
 * significant bits first.
 *
 * Every function returns a TxResultCode (0 on success, a negative code of TxCore.h
 * on failure) unless its comment says otherwise; out-arguments are last and are
 * written only on success.
 */
#ifndef TX_IMAGES_IMAGE_H
#define TX_IMAGES_IMAGE_H

#include <stdint.h>

#include "TxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------ pixel-format code */

/*
 * A 32-bit code saying how pixels are stored:
 *   bits 0-7   colour model: 0 unspecified, 1 grayscale, 3 RGB
 *   bits 8-11  alpha kind: 0 none, 1 straight, 2 premultiplied
 *   bits 12-15 channel count 1..15 (alpha included)
 *   bits 16-19 sample type: 0 unsigned, 1 signed, 2 floating point
 *   bits 20-23 k: bits per channel = 2^k (1..64)
 *   bits 24-27 n: 0 = sample values; 1..4 = palette indices of 2^(n-1) bits
 *   bit  28    planar: one plane per channel
 *   bits 29-31 reserved, ignored
 * For a paletted code the fields below the index describe one palette entry.
 */
typedef int32_t TxPixelFormat;

enum {
  txpfMonochrome = 0x1001,
  txpfGrayscale = 0x301001,
  txpfRgb = 0x303003,
  txpfRgbAlpha = 0x304103,
  txpfRgbPremultipliedAlpha = 0x304203,
  txpfRgb48 = 0x403003,
  txpfRgbAlpha64 = 0x404103,
  txpfRgbPremultipliedAlpha64 = 0x404203,
  txpfRgbIndexed1 = 0x1303003,
  txpfRgbIndexed2 = 0x2303003,
  txpfRgbIndexed4 = 0x3303003,
  txpfRgbIndexed8 = 0x4303003,
  txpfRgbAlphaIndexed1 = 0x1304103,
  txpfRgbAlphaIndexed4 = 0x3304103,
  txpfRgbAlphaIndexed8 = 0x4304103
};

/* Field values of the code. */
#define TX_COLOR_MODEL_UNSPECIFIED 0
#define TX_COLOR_MODEL_GRAYSCALE 1
#define TX_COLOR_MODEL_RGB 3
#define TX_ALPHA_NONE 0
#define TX_ALPHA_STRAIGHT 1
#define TX_ALPHA_PREMULTIPLIED 2
#define TX_SAMPLE_UNSIGNED 0
#define TX_SAMPLE_SIGNED 1
#define TX_SAMPLE_FLOAT 2
#define TX_PIXEL_FORMAT_PLANAR_FLAG 0x10000000

/* Field readers (no validity check). */
#define TX_PIXEL_FORMAT_COLOR_MODEL(pf) ((int)((pf)&0xFF))
#define TX_PIXEL_FORMAT_ALPHA_KIND(pf) ((int)(((pf) >> 8) & 0xF))
#define TX_PIXEL_FORMAT_CHANNEL_COUNT(pf) ((int)(((pf) >> 12) & 0xF))
#define TX_PIXEL_FORMAT_SAMPLE_TYPE(pf) ((int)(((pf) >> 16) & 0xF))
#define TX_PIXEL_FORMAT_BITS_PER_CHANNEL(pf) (1 << (((pf) >> 20) & 0xF))
#define TX_PIXEL_FORMAT_INDEX_CODE(pf) ((int)(((pf) >> 24) & 0xF))
#define TX_PIXEL_FORMAT_INDEX_BITS(pf) \
  (TX_PIXEL_FORMAT_INDEX_CODE(pf) == 0 ? 0 : (1 << (TX_PIXEL_FORMAT_INDEX_CODE(pf) - 1)))
#define TX_PIXEL_FORMAT_IS_PLANAR(pf) ((((pf) >> 28) & 1) != 0)
#define TX_PIXEL_FORMAT_IS_INDEXED(pf) (TX_PIXEL_FORMAT_INDEX_CODE(pf) != 0)

/* 1 when the code is valid, else 0 (no result code, no hooks). */
int TxPixelFormatIsValid(TxPixelFormat pixelFormat);
/* Bits per pixel of one plane: index bits when paletted, bits per channel when
 * planar, else bits per channel times channel count (no validity check). */
int TxPixelFormatGetBitsPerPixel(TxPixelFormat pixelFormat);
/* Bytes of one pixel's channel values, one palette entry, or one minimum or
 * maximum value: (bits per channel * channel count + 7) / 8 (no validity check). */
int TxPixelFormatGetValueSize(TxPixelFormat pixelFormat);

/* --------------------------------------------------------------- the image */

typedef struct TxImage TxImage;

/* Three 8-bit samples of a txpfRgb pixel. */
typedef struct TxRgb {
  uint8_t Red;
  uint8_t Green;
  uint8_t Blue;
} TxRgb;

/* Planes of the largest channel count. */
#define TX_IMAGE_MAX_PLANES 16

/*
 * Constructors. pMinValue / pMaxValue / pPalette / paletteLength may be NULL / 0
 * for the defaults; stride 0 asks for rows padded to 4 bytes; resolutions are
 * pixels per inch (0 = unknown). Strides of caller data (srcStride, dstStride)
 * may be negative to walk bottom-up data. An image's total byte size must fit in
 * 32 bits (-12 otherwise).
 */
TxResultCode TxImageCreate(TxPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                           float horzResolution, float vertResolution, TxImage** phImage);
TxResultCode TxImageCreateEx(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                             const void* pPalette, int32_t paletteLength, uint32_t width, uint32_t height,
                             uint32_t stride, float horzResolution, float vertResolution, TxImage** phImage);

/* Wrappers over caller memory (which must outlive the image). */
TxResultCode TxImageCreateWrapper(TxPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                                  float horzResolution, float vertResolution, void* pPixels, int ownsPixels,
                                  TxImage** phImage);
TxResultCode TxImageCreateWrapperEx(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                    const void* pPalette, int32_t paletteLength, uint32_t width, uint32_t height,
                                    uint32_t stride, float horzResolution, float vertResolution,
                                    void* const* arPlanes, int ownsPixels, TxImage** phImage);
TxResultCode TxImageCreateWrapperRect(TxPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                                      float horzResolution, float vertResolution, void* pPixels, uint32_t x,
                                      uint32_t y, TxImage** phImage);
TxResultCode TxImageCreateWrapperRectEx(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                        const void* pPalette, int32_t paletteLength, uint32_t width,
                                        uint32_t height, uint32_t stride, float horzResolution,
                                        float vertResolution, void* const* arPlanes, uint32_t x, uint32_t y,
                                        TxImage** phImage);
/* Views of a rectangle of another image: the pixels stay the source's. */
TxResultCode TxImageCreateWrapperFromImageRect(const TxImage* hImage, uint32_t x, uint32_t y, uint32_t width,
                                               uint32_t height, TxImage** phImage);
TxResultCode TxImageCreateWrapperFromImageRectEx(const TxImage* hImage, uint32_t x, uint32_t y, uint32_t width,
                                                 uint32_t height, float horzResolution, float vertResolution,
                                                 TxImage** phImage);

/* New images holding a copy of caller pixels. */
TxResultCode TxImageCreateFromData(TxPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                                   float horzResolution, float vertResolution, int32_t srcStride,
                                   const void* pPixels, TxImage** phImage);
TxResultCode TxImageCreateFromDataRect(TxPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                                       float horzResolution, float vertResolution, int32_t srcStride,
                                       const void* pPixels, uint32_t srcX, uint32_t srcY, TxImage** phImage);
TxResultCode TxImageCreateFromDataEx(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                     const void* pPalette, int32_t paletteLength, uint32_t width, uint32_t height,
                                     uint32_t stride, float horzResolution, float vertResolution,
                                     int32_t srcStride, const void* const* arSrcPlanes, TxImage** phImage);
TxResultCode TxImageCreateFromDataRectEx(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                         const void* pPalette, int32_t paletteLength, uint32_t width,
                                         uint32_t height, uint32_t stride, float horzResolution,
                                         float vertResolution, int32_t srcStride,
                                         const void* const* arSrcPlanes, uint32_t srcX, uint32_t srcY,
                                         TxImage** phImage);
TxResultCode TxImageCreateFromDataConverted(TxPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                            uint32_t stride, float horzResolution, float vertResolution,
                                            TxPixelFormat srcPixelFormat, int32_t srcStride,
                                            const void* const* arSrcPlanes, TxImage** phImage);

/* Converted copies of other images. */
TxResultCode TxImageCreateFromImage(TxPixelFormat pixelFormat, uint32_t stride, const TxImage* hSrcImage,
                                    TxImage** phImage);
TxResultCode TxImageCreateFromImageWithResolution(TxPixelFormat pixelFormat, uint32_t stride, float horzResolution,
                                                  float vertResolution, const TxImage* hSrcImage,
                                                  TxImage** phImage);
TxResultCode TxImageCreateFromImageEx(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                      const void* pPalette, int32_t paletteLength, uint32_t stride,
                                      float horzResolution, float vertResolution, const TxImage* hSrcImage,
                                      TxImage** phImage);
TxResultCode TxImageCreateFromImageRect(TxPixelFormat pixelFormat, uint32_t stride, const TxImage* hSrcImage,
                                        uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                        TxImage** phImage);
TxResultCode TxImageCreateFromImageRectWithResolution(TxPixelFormat pixelFormat, uint32_t stride,
                                                      float horzResolution, float vertResolution,
                                                      const TxImage* hSrcImage, uint32_t x, uint32_t y,
                                                      uint32_t width, uint32_t height, TxImage** phImage);
TxResultCode TxImageCreateFromImageRectEx(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                          const void* pPalette, int32_t paletteLength, uint32_t stride,
                                          float horzResolution, float vertResolution, const TxImage* hSrcImage,
                                          uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                          TxImage** phImage);
TxResultCode TxImageClone(const TxImage* hImage, TxImage** phClone);
TxResultCode TxImageCloneRect(const TxImage* hImage, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                              TxImage** phImage);

/* Frees the image, and its planes when it owns them; NULL is accepted. */
void TxImageFree(TxImage* hImage);

/* Getters. */
TxResultCode TxImageGetPixelFormat(const TxImage* hImage, TxPixelFormat* pValue);
/* Copy one value of the format's value size. */
TxResultCode TxImageGetMinValue(const TxImage* hImage, void* pValue);
TxResultCode TxImageGetMaxValue(const TxImage* hImage, void* pValue);
TxResultCode TxImageGetPaletteLength(const TxImage* hImage, int32_t* pValue);
/* The palette block itself (NULL without palette); it stays the image's. */
TxResultCode TxImageGetPalette(const TxImage* hImage, void** ppPalette);
TxResultCode TxImageCopyPalette(const TxImage* hImage, void* pPalette);
TxResultCode TxImageGetPaletteEntry(const TxImage* hImage, uint32_t index, void* pValue);
TxResultCode TxImageGetWidth(const TxImage* hImage, uint32_t* pValue);
TxResultCode TxImageGetHeight(const TxImage* hImage, uint32_t* pValue);
TxResultCode TxImageGetStride(const TxImage* hImage, uint32_t* pValue);
/* Stride * height. */
TxResultCode TxImageGetPlaneSize(const TxImage* hImage, uint32_t* pValue);
/* Stride * height * planes. */
TxResultCode TxImageGetSize(const TxImage* hImage, uint32_t* pValue);
TxResultCode TxImageGetHorzResolution(const TxImage* hImage, float* pValue);
TxResultCode TxImageGetVertResolution(const TxImage* hImage, float* pValue);
/* Copies the used plane pointers (channel count of them when planar, else one). */
TxResultCode TxImageGetPlanes(const TxImage* hImage, void** arPlanes);
/* The first plane; -7 for a planar image. */
TxResultCode TxImageGetPixels(const TxImage* hImage, void** pPixels);

/* Setters. */
TxResultCode TxImageSetPaletteEntry(TxImage* hImage, uint32_t index, const void* pValue);
TxResultCode TxImageSetPalette(TxImage* hImage, const void* pPalette, int32_t length);

/*
 * Single pixels. A value is one pixel's channel values (an indexed image: one
 * palette entry's; a planar image: the channel samples one after another; a sub-byte
 * format: one byte). Setting a pixel of an indexed image picks the nearest entry.
 */
TxResultCode TxImageGetPixel(const TxImage* hImage, uint32_t x, uint32_t y, void* pValue);
TxResultCode TxImageSetPixel(TxImage* hImage, uint32_t x, uint32_t y, const void* pValue);
TxResultCode TxImageGetPixelIndex(const TxImage* hImage, uint32_t x, uint32_t y, int32_t* pIndex);
TxResultCode TxImageSetPixelIndex(TxImage* hImage, uint32_t x, uint32_t y, int32_t index);

/* Typed accessors: -13 unless the image's format is exactly the named one. */
TxResultCode TxImageGetRgbMinValue(const TxImage* hImage, TxRgb* pValue);
TxResultCode TxImageGetRgbMaxValue(const TxImage* hImage, TxRgb* pValue);
TxResultCode TxImageGetRgbPixel(const TxImage* hImage, uint32_t x, uint32_t y, TxRgb* pValue);
TxResultCode TxImageSetRgbPixel(TxImage* hImage, uint32_t x, uint32_t y, const TxRgb* pValue);
TxResultCode TxImageGetGrayscaleMinValue(const TxImage* hImage, uint8_t* pValue);
TxResultCode TxImageGetGrayscaleMaxValue(const TxImage* hImage, uint8_t* pValue);
TxResultCode TxImageGetGrayscalePixel(const TxImage* hImage, uint32_t x, uint32_t y, uint8_t* pValue);
TxResultCode TxImageSetGrayscalePixel(TxImage* hImage, uint32_t x, uint32_t y, int32_t value);
TxResultCode TxImageGetMonochromeMinValue(const TxImage* hImage, int* pValue);
TxResultCode TxImageGetMonochromeMaxValue(const TxImage* hImage, int* pValue);
TxResultCode TxImageGetMonochromePixel(const TxImage* hImage, uint32_t x, uint32_t y, int* pValue);
TxResultCode TxImageSetMonochromePixel(TxImage* hImage, uint32_t x, uint32_t y, int value);

/* ------------------------------------------------------------- conversion */

/* A conversion of rows between two formats, prepared once and run per row. */
typedef struct TxPixelConversion TxPixelConversion;

/*
 * arDstRows / arSrcRows hold the first row of every plane; after each row the
 * pointers advance by their stride (negative walks upwards, 0 stays). A paletted
 * side needs its palette where colours must be looked up or matched.
 * forcePaletteMatch = 1 makes a paletted destination choose indices by colour.
 */
TxResultCode TxPixelConversionCreate(TxPixelFormat dstPixelFormat, const void* pDstMinValue,
                                     const void* pDstMaxValue, const void* pDstPalette, int32_t dstPaletteLength,
                                     void* const* arDstRows, int64_t dstStride, TxPixelFormat srcPixelFormat,
                                     const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                                     int32_t srcPaletteLength, const void* const* arSrcRows, int64_t srcStride,
                                     uint32_t pixelCount, int forcePaletteMatch, TxPixelConversion** ppData);
TxResultCode TxPixelConversionConvertRow(TxPixelConversion* pData);
void TxPixelConversionFree(TxPixelConversion* pData);
/* Create, convert one row, free. */
TxResultCode TxPixelConvertRow(TxPixelFormat dstPixelFormat, const void* pDstMinValue, const void* pDstMaxValue,
                               const void* pDstPalette, int32_t dstPaletteLength, void* const* arDstRows,
                               TxPixelFormat srcPixelFormat, const void* pSrcMinValue, const void* pSrcMaxValue,
                               const void* pSrcPalette, int32_t srcPaletteLength, const void* const* arSrcRows,
                               uint32_t pixelCount, int forcePaletteMatch);

/*
 * Fixed 8-bit row converters (default ranges). Channel i of an interleaved row
 * starts at row + i with a step of the channel count; of a planar row it is plane
 * i with step 1.
 */
typedef TxResultCode (*TxRowConvertProc)(void* const* arDstChannels, int32_t dstStep, const void* pDstPalette,
                                         int32_t dstPaletteLength, const void* const* arSrcChannels,
                                         int32_t srcStep, const void* pSrcPalette, int32_t srcPaletteLength,
                                         uint32_t pixelCount);
TxResultCode TxRowGrayscaleToRgb(void* const* arDstChannels, int32_t dstStep, const void* pDstPalette,
                                 int32_t dstPaletteLength, const void* const* arSrcChannels, int32_t srcStep,
                                 const void* pSrcPalette, int32_t srcPaletteLength, uint32_t pixelCount);
TxResultCode TxRowRgbIndexed8ToRgb(void* const* arDstChannels, int32_t dstStep, const void* pDstPalette,
                                   int32_t dstPaletteLength, const void* const* arSrcChannels, int32_t srcStep,
                                   const void* pSrcPalette, int32_t srcPaletteLength, uint32_t pixelCount);
TxResultCode TxRowRgbToGrayscale(void* const* arDstChannels, int32_t dstStep, const void* pDstPalette,
                                 int32_t dstPaletteLength, const void* const* arSrcChannels, int32_t srcStep,
                                 const void* pSrcPalette, int32_t srcPaletteLength, uint32_t pixelCount);
TxResultCode TxRowRgbIndexed8ToGrayscale(void* const* arDstChannels, int32_t dstStep, const void* pDstPalette,
                                         int32_t dstPaletteLength, const void* const* arSrcChannels,
                                         int32_t srcStep, const void* pSrcPalette, int32_t srcPaletteLength,
                                         uint32_t pixelCount);

/* --------------------------------------------------------------- geometry */

/* Copies a rectangle between two images, converting format and range. */
TxResultCode TxImageCopyRect(const TxImage* hSrcImage, uint32_t srcX, uint32_t srcY, uint32_t width,
                             uint32_t height, TxImage* hDstImage, uint32_t dstX, uint32_t dstY);
/* Copies a rectangle of an image into caller planes of any format. */
TxResultCode TxImageCopyRectToDataEx(const TxImage* hImage, uint32_t x, uint32_t y, uint32_t width,
                                     uint32_t height, TxPixelFormat dstPixelFormat, const void* pDstMinValue,
                                     const void* pDstMaxValue, const void* pDstPalette, int32_t dstPaletteLength,
                                     int32_t dstStride, void* const* arDstPlanes, uint32_t dstX, uint32_t dstY,
                                     int forcePaletteMatch);
/* The whole image into caller planes with the format's default range. */
TxResultCode TxImageCopyToData(const TxImage* hImage, TxPixelFormat dstPixelFormat, int32_t dstStride,
                               void* const* arDstPlanes);
/* Converts a block of caller planes between two formats with default ranges. */
TxResultCode TxPixelsConvert(TxPixelFormat dstPixelFormat, int32_t dstStride, void* const* arDstPlanes,
                             TxPixelFormat srcPixelFormat, int32_t srcStride, const void* const* arSrcPlanes,
                             uint32_t width, uint32_t height);

/* Mirror in place: left-right, top-bottom, or both (a half turn). */
TxResultCode TxImageFlipHorizontally(TxImage* hImage);
TxResultCode TxImageFlipVertically(TxImage* hImage);
TxResultCode TxImageFlipBoth(TxImage* hImage);

/*
 * A new image turned and mirrored: rotateFlipType bits 0-1 = clockwise quarter
 * turns, bit 2 = then mirror left-right, bit 3 = then mirror top-bottom (0..15).
 */
TxResultCode TxImageRotateFlip(const TxImage* hImage, int rotateFlipType, TxImage** phResult);

/* --------------------------------------------------------------- palettes */

/*
 * The palette an image of pixelFormat gets when made from a source of
 * srcPixelFormat: the source's palette converted when it fits, else a default
 * palette. The caller frees *ppPalette with TxFree (NULL for a format without index).
 */
TxResultCode TxPaletteCreateForFormat(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                      TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
                                      const void* pSrcMaxValue, const void* pSrcPalette, int32_t srcPaletteLength,
                                      void** ppPalette, int32_t* pPaletteLength, int* pFromCaller);
/* The palette a conversion of hImage into pixelFormat would get. */
TxResultCode TxImageCreatePaletteForFormat(const TxImage* hImage, TxPixelFormat pixelFormat, const void* pMinValue,
                                           const void* pMaxValue, void** ppPalette, int32_t* pPaletteLength,
                                           int* pFromCaller);
/* Index of the entry nearest to pColor (RGB entry formats; first of equals wins). */
TxResultCode TxPaletteFindNearest(const void* pColor, TxPixelFormat pixelFormat, const void* pPalette,
                                  int32_t count, int32_t* pIndex);
/*
 * An indexed image over the pixels of a gray or indexed image when they can serve
 * (requireView or tryView), else a converted copy (-10 when requireView and they cannot).
 */
TxResultCode TxImageCreateIndexedViewEx(const TxImage* hSrcImage, TxPixelFormat pixelFormat,
                                        const void* pMinValue, const void* pMaxValue, int requireView,
                                        int tryView, TxImage** phImage);
/* A gray image of at most 8 bits seen through a palette running from minColor to
 * maxColor (0xBBGGRR); it shares the gray image's pixels. */
TxResultCode TxImageCreateGradientView(const TxImage* hSrcImage, uint32_t minColor, uint32_t maxColor,
                                       TxImage** phImage);

#ifdef __cplusplus
}
#endif

#endif /* TX_IMAGES_IMAGE_H */
