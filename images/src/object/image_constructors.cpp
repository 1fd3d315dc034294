// The public constructors: new images, wrappers over caller memory, views of
// other images, copies of caller data, converted copies and clones. Each checks
// its own arguments and then ends in the core constructor.
#include "image_internal.h"

using namespace tx::images;

namespace {

// Such formats need one pointer per plane. The constructors that take a single pixel pointer
// refuse them.
bool planarWithSeveralChannels(TxPixelFormat pixelFormat)
{
    return TX_PIXEL_FORMAT_IS_PLANAR(pixelFormat) && TX_PIXEL_FORMAT_CHANNEL_COUNT(pixelFormat) > 1;
}

// The rectangle lies inside the image (no sum that could wrap around).
bool insideImage(const TxImage* image, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    return fitsWithin(x, width, image->Width) && fitsWithin(y, height, image->Height);
}

// After checking that the rectangle lies in src, this copies it to 0,0 of a new width by height
// image. The source's own format, limits, palette and stride form the source description, so
// conversion and palette handling happen in TxImageCreateFromPlanesInternal.
TxResultCode createFromImageRect(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                 const void* pPalette, int32_t paletteLength, uint32_t stride, float horzResolution,
                                 float vertResolution, const TxImage* src, uint32_t x, uint32_t y, uint32_t width,
                                 uint32_t height, TxImage** phImage)
{
    if (!insideImage(src, x, y, width, height))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    return TxImageCreateFromPlanesInternal(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width,
                                           height, stride, horzResolution, vertResolution, 0, 0, src->PixelFormat,
                                           src->MinValue, src->MaxValue, src->Palette, src->PaletteLength,
                                           src->Stride, src->Planes, x, y, width, height, phImage);
}

}  // namespace

// This creates a new, owned image with default limits and palette. The source format is 0 and the
// source description is empty, as no pixels are copied.
extern "C" TxResultCode TxImageCreate(TxPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                                      float horzResolution, float vertResolution, TxImage** phImage)
{
    TX_ENTER();
    return TxImageCreateInternal(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride, horzResolution,
                                 vertResolution, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, phImage);
}

// This is the same as TxImageCreate, but with the caller's limits and palette passed to the core
// constructor.
extern "C" TxResultCode TxImageCreateEx(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                        const void* pPalette, int32_t paletteLength, uint32_t width,
                                        uint32_t height, uint32_t stride, float horzResolution,
                                        float vertResolution, TxImage** phImage)
{
    TX_ENTER();
    return TxImageCreateInternal(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height, stride,
                                 horzResolution, vertResolution, nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                                 nullptr, phImage);
}

// This wraps one caller block without copying. The stride must be given, since rows of foreign
// memory cannot be located otherwise. Indexed formats are refused because no palette can be passed
// here. A nonzero ownsPixels makes TxImageFree free the block.
extern "C" TxResultCode TxImageCreateWrapper(TxPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                             uint32_t stride, float horzResolution, float vertResolution,
                                             void* pPixels, int ownsPixels, TxImage** phImage)
{
    TX_ENTER();
    if (planarWithSeveralChannels(pixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(pPixels);
    if (stride == 0 || TX_PIXEL_FORMAT_IS_INDEXED(pixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    void* planes[1] = {pPixels};
    return TxImageCreateInternal(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride, horzResolution,
                                 vertResolution, planes, ownsPixels, 0, nullptr, nullptr, nullptr, 0, nullptr,
                                 phImage);
}

// This wraps the caller's plane array. An indexed format must come with a palette, because the
// pixels are the caller's indices and are not converted.
extern "C" TxResultCode TxImageCreateWrapperEx(TxPixelFormat pixelFormat, const void* pMinValue,
                                               const void* pMaxValue, const void* pPalette, int32_t paletteLength,
                                               uint32_t width, uint32_t height, uint32_t stride,
                                               float horzResolution, float vertResolution, void* const* arPlanes,
                                               int ownsPixels, TxImage** phImage)
{
    TX_ENTER();
    if (stride == 0)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(arPlanes);
    if (TX_PIXEL_FORMAT_IS_INDEXED(pixelFormat) && pPalette == nullptr)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    return TxImageCreateInternal(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height, stride,
                                 horzResolution, vertResolution, arPlanes, ownsPixels, 0, nullptr, nullptr,
                                 nullptr, 0, nullptr, phImage);
}

// This creates a view starting at x,y of the caller's planes. It never owns the memory, since
// ownsPixels is passed as 0. For sub-byte pixels, x must land on a byte boundary: at 1 bit, x = 12
// is refused, while x = 16 starts 2 bytes in.
extern "C" TxResultCode TxImageCreateWrapperRectEx(TxPixelFormat pixelFormat, const void* pMinValue,
                                                   const void* pMaxValue, const void* pPalette,
                                                   int32_t paletteLength, uint32_t width, uint32_t height,
                                                   uint32_t stride, float horzResolution, float vertResolution,
                                                   void* const* arPlanes, uint32_t x, uint32_t y, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(arPlanes);
    if (!TxPixelFormatIsValid(pixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    const FormatInfo f = describe(pixelFormat);
    if (f.bitsPerPixel < 8 && (static_cast<uint64_t>(x) * static_cast<uint64_t>(f.bitsPerPixel)) % 8 != 0)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    // Rows of the caller's memory lie stride apart: a stride is needed to find them.
    if (stride == 0)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    // The array is zero-filled, so slots past planeCount are null, as the core constructor
    // expects.
    void* planes[TX_IMAGE_MAX_PLANES] = {};
    // The offset is computed in 64 bits and is the same for every plane. For example, with y = 3,
    // a stride of 100 and 24-bit pixels at x = 5, it is 300 + 15 = 315 bytes.
    const uint64_t offset = static_cast<uint64_t>(y) * stride + minRowBytes(x, f.bitsPerPixel);
    for (int p = 0; p < f.planeCount; ++p) {
        if (arPlanes[p] == nullptr)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT);
        planes[p] = static_cast<uint8_t*>(arPlanes[p]) + offset;
    }
    return TxImageCreateInternal(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height, stride,
                                 horzResolution, vertResolution, planes, 0, 0, nullptr, nullptr, nullptr, 0,
                                 nullptr, phImage);
}

// This is the single-pointer form of TxImageCreateWrapperRectEx, with default limits and palette.
extern "C" TxResultCode TxImageCreateWrapperRect(TxPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                                 uint32_t stride, float horzResolution, float vertResolution,
                                                 void* pPixels, uint32_t x, uint32_t y, TxImage** phImage)
{
    TX_ENTER();
    if (planarWithSeveralChannels(pixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(pPixels);
    void* planes[1] = {pPixels};
    return TxImageCreateWrapperRectEx(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride,
                                      horzResolution, vertResolution, planes, x, y, phImage);
}

// This creates a view sharing hImage's planes, stride, format, limits and palette description. Its
// planes point into hImage's memory and are not owned, so hImage's pixels must stay allocated
// while the view is in use.
extern "C" TxResultCode TxImageCreateWrapperFromImageRectEx(const TxImage* hImage, uint32_t x, uint32_t y,
                                                            uint32_t width, uint32_t height, float horzResolution,
                                                            float vertResolution, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    if (!insideImage(hImage, x, y, width, height))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    return TxImageCreateWrapperRectEx(hImage->PixelFormat, hImage->MinValue, hImage->MaxValue, hImage->Palette,
                                      hImage->PaletteLength, width, height, hImage->Stride, horzResolution,
                                      vertResolution, hImage->Planes, x, y, phImage);
}

// The view keeps hImage's resolutions.
extern "C" TxResultCode TxImageCreateWrapperFromImageRect(const TxImage* hImage, uint32_t x, uint32_t y,
                                                          uint32_t width, uint32_t height, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    return TxImageCreateWrapperFromImageRectEx(hImage, x, y, width, height, hImage->HorzResolution,
                                               hImage->VertResolution, phImage);
}

// This copies caller data whose format and description are the same as the new image's. A width by
// height rectangle is taken from srcX,srcY. The int32_t srcStride is widened unchanged to 64 bits,
// sign included, and only 0 is refused.
extern "C" TxResultCode TxImageCreateFromDataRectEx(TxPixelFormat pixelFormat, const void* pMinValue,
                                                    const void* pMaxValue, const void* pPalette,
                                                    int32_t paletteLength, uint32_t width, uint32_t height,
                                                    uint32_t stride, float horzResolution, float vertResolution,
                                                    int32_t srcStride, const void* const* arSrcPlanes,
                                                    uint32_t srcX, uint32_t srcY, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(arSrcPlanes);
    if (srcStride == 0)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    return TxImageCreateFromPlanesInternal(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width,
                                           height, stride, horzResolution, vertResolution, 0, 0, pixelFormat,
                                           pMinValue, pMaxValue, pPalette, paletteLength, srcStride, arSrcPlanes,
                                           srcX, srcY, width, height, phImage);
}

// This copies the caller's data starting at its first pixel.
extern "C" TxResultCode TxImageCreateFromDataEx(TxPixelFormat pixelFormat, const void* pMinValue,
                                                const void* pMaxValue, const void* pPalette, int32_t paletteLength,
                                                uint32_t width, uint32_t height, uint32_t stride,
                                                float horzResolution, float vertResolution, int32_t srcStride,
                                                const void* const* arSrcPlanes, TxImage** phImage)
{
    TX_ENTER();
    return TxImageCreateFromDataRectEx(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height,
                                       stride, horzResolution, vertResolution, srcStride, arSrcPlanes, 0, 0,
                                       phImage);
}

// This is the single-pointer form, for single-plane formats only.
extern "C" TxResultCode TxImageCreateFromDataRect(TxPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                                  uint32_t stride, float horzResolution, float vertResolution,
                                                  int32_t srcStride, const void* pPixels, uint32_t srcX,
                                                  uint32_t srcY, TxImage** phImage)
{
    TX_ENTER();
    if (planarWithSeveralChannels(pixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(pPixels);
    // Plain data bring no palette to go with their indices.
    if (TX_PIXEL_FORMAT_IS_INDEXED(pixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    const void* planes[1] = {pPixels};
    return TxImageCreateFromDataRectEx(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride,
                                       horzResolution, vertResolution, srcStride, planes, srcX, srcY, phImage);
}

// This copies the whole width by height from 0,0 of one caller block.
extern "C" TxResultCode TxImageCreateFromData(TxPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                              uint32_t stride, float horzResolution, float vertResolution,
                                              int32_t srcStride, const void* pPixels, TxImage** phImage)
{
    TX_ENTER();
    return TxImageCreateFromDataRect(pixelFormat, width, height, stride, horzResolution, vertResolution, srcStride,
                                     pPixels, 0, 0, phImage);
}

// The source format may differ from pixelFormat, and the pixels are converted during the copy. The
// source has no limits or palette of its own. The srcStride and arSrcPlanes checks happen in
// TxImageCreateFromPlanesInternal.
extern "C" TxResultCode TxImageCreateFromDataConverted(TxPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                                       uint32_t stride, float horzResolution,
                                                       float vertResolution, TxPixelFormat srcPixelFormat,
                                                       int32_t srcStride, const void* const* arSrcPlanes,
                                                       TxImage** phImage)
{
    TX_ENTER();
    // No source palette can be given with these data.
    if (TX_PIXEL_FORMAT_IS_INDEXED(srcPixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    return TxImageCreateFromPlanesInternal(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride,
                                           horzResolution, vertResolution, 0, 0, srcPixelFormat, nullptr, nullptr,
                                           nullptr, 0, srcStride, arSrcPlanes, 0, 0, width, height, phImage);
}

// This copies a rectangle of hSrcImage into a new image with the caller's format, limits and
// palette.
extern "C" TxResultCode TxImageCreateFromImageRectEx(TxPixelFormat pixelFormat, const void* pMinValue,
                                                     const void* pMaxValue, const void* pPalette,
                                                     int32_t paletteLength, uint32_t stride, float horzResolution,
                                                     float vertResolution, const TxImage* hSrcImage, uint32_t x,
                                                     uint32_t y, uint32_t width, uint32_t height,
                                                     TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    return createFromImageRect(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, stride, horzResolution,
                               vertResolution, hSrcImage, x, y, width, height, phImage);
}

// This is the same as TxImageCreateFromImageRectEx, with default limits and palette but
// caller-given resolutions.
extern "C" TxResultCode TxImageCreateFromImageRectWithResolution(TxPixelFormat pixelFormat, uint32_t stride,
                                                                 float horzResolution, float vertResolution,
                                                                 const TxImage* hSrcImage, uint32_t x, uint32_t y,
                                                                 uint32_t width, uint32_t height,
                                                                 TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    return createFromImageRect(pixelFormat, nullptr, nullptr, nullptr, 0, stride, horzResolution, vertResolution,
                               hSrcImage, x, y, width, height, phImage);
}

// This copies a rectangle with default limits and palette, and the new image keeps hSrcImage's
// resolutions.
extern "C" TxResultCode TxImageCreateFromImageRect(TxPixelFormat pixelFormat, uint32_t stride,
                                                   const TxImage* hSrcImage, uint32_t x, uint32_t y, uint32_t width,
                                                   uint32_t height, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    return createFromImageRect(pixelFormat, nullptr, nullptr, nullptr, 0, stride, hSrcImage->HorzResolution,
                               hSrcImage->VertResolution, hSrcImage, x, y, width, height, phImage);
}

// The whole source image is copied, with the caller's format, limits and palette.
extern "C" TxResultCode TxImageCreateFromImageEx(TxPixelFormat pixelFormat, const void* pMinValue,
                                                 const void* pMaxValue, const void* pPalette, int32_t paletteLength,
                                                 uint32_t stride, float horzResolution, float vertResolution,
                                                 const TxImage* hSrcImage, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    return createFromImageRect(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, stride, horzResolution,
                               vertResolution, hSrcImage, 0, 0, hSrcImage->Width, hSrcImage->Height, phImage);
}

// The whole source image is copied, with default limits and palette and caller-given resolutions.
extern "C" TxResultCode TxImageCreateFromImageWithResolution(TxPixelFormat pixelFormat, uint32_t stride,
                                                             float horzResolution, float vertResolution,
                                                             const TxImage* hSrcImage, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    return createFromImageRect(pixelFormat, nullptr, nullptr, nullptr, 0, stride, horzResolution, vertResolution,
                               hSrcImage, 0, 0, hSrcImage->Width, hSrcImage->Height, phImage);
}

// The whole source image is copied into pixelFormat, keeping the source's resolutions.
extern "C" TxResultCode TxImageCreateFromImage(TxPixelFormat pixelFormat, uint32_t stride,
                                               const TxImage* hSrcImage, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    return createFromImageRect(pixelFormat, nullptr, nullptr, nullptr, 0, stride, hSrcImage->HorzResolution,
                               hSrcImage->VertResolution, hSrcImage, 0, 0, hSrcImage->Width, hSrcImage->Height,
                               phImage);
}

// The clone uses the source's own format, limits, palette, stride and resolutions. A palette taken
// from the caller here equals the source's exactly, which is the case samePalettedSource checks
// for; when it matches, indices are copied unchanged.
extern "C" TxResultCode TxImageClone(const TxImage* hImage, TxImage** phClone)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    return createFromImageRect(hImage->PixelFormat, hImage->MinValue, hImage->MaxValue, hImage->Palette,
                               hImage->PaletteLength, hImage->Stride, hImage->HorzResolution,
                               hImage->VertResolution, hImage, 0, 0, hImage->Width, hImage->Height, phClone);
}

// Unlike TxImageClone, the stride is 0, so the new image gets the default stride for the
// rectangle's width rather than the source's stride. No palette argument is passed, while the
// source palette still reaches palette creation as part of the source description.
extern "C" TxResultCode TxImageCloneRect(const TxImage* hImage, uint32_t x, uint32_t y, uint32_t width,
                                         uint32_t height, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(phImage);
    return createFromImageRect(hImage->PixelFormat, hImage->MinValue, hImage->MaxValue, nullptr, 0, 0,
                               hImage->HorzResolution, hImage->VertResolution, hImage, x, y, width, height,
                               phImage);
}
