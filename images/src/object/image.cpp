// The image record: the core constructor that every constructor ends in, the
// copying constructor over caller planes, and the destructor.
//
// Sizes are computed in 64 bits: a row, a plane or the whole image that does not
// fit in 32 bits is refused, so no width or height can make a block smaller
// than the pixels it is meant to hold.
#include <cmath>
#include <cstring>
#include <limits>

#include "image_internal.h"

using namespace tx::images;

namespace {

// The largest block the constructors accept is the 32-bit maximum, held as a 64-bit value.
// Products of stride, height and plane count can then be compared against it without wrapping.
constexpr uint64_t kMaxBlockSize = std::numeric_limits<uint32_t>::max();

// Zero passes this check. NaN, infinities and negative values fail it, and createInternal then
// refuses them with ARGUMENT_OUT_OF_RANGE.
bool acceptableResolution(float resolution)
{
    return std::isfinite(resolution) && resolution >= 0.0f;
}

// Palettes copied from identical descriptions keep their indices: matching them
// by colour would only remap duplicate entries and cost time.
bool samePalettedSource(const TxImage* image, TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
                        const void* pSrcMaxValue, const void* pSrcPalette, int32_t srcPaletteLength)
{
    // A difference in format or palette length, or a source without a palette, means the
    // descriptions differ, and nothing further is compared.
    if (image->PixelFormat != srcPixelFormat || image->PaletteLength != srcPaletteLength || pSrcPalette == nullptr)
        return false;
    void* rawMin = nullptr;
    void* rawMax = nullptr;
    // The caller's limits go through the same creators that built the image's MinValue and
    // MaxValue, so both sides are compared in the form those creators produce. If either creation
    // fails, the answer is simply false, and the copy goes on matching by colour instead of
    // failing.
    if (TxPixelFormatCreateMinValue(&rawMin, pSrcMinValue, srcPixelFormat) < 0)
        return false;
    tx::BlockPtr<> srcMin(rawMin);
    if (TxPixelFormatCreateMaxValue(&rawMax, pSrcMaxValue, srcPixelFormat) < 0)
        return false;
    tx::BlockPtr<> srcMax(rawMax);
    // The compare covers one value's bytes for each limit and srcPaletteLength values for the
    // palette. For example, 256 entries of a 3-byte value compare 768 bytes.
    const size_t size = static_cast<size_t>(TxPixelFormatGetValueSize(srcPixelFormat));
    return std::memcmp(rawMin, image->MinValue, size) == 0 && std::memcmp(rawMax, image->MaxValue, size) == 0 &&
           std::memcmp(pSrcPalette, image->Palette, static_cast<size_t>(srcPaletteLength) * size) == 0;
}

// The checks run in order: format validity first, because describe needs a valid format; then zero
// sizes and bad resolutions; then phImage. Limits, palette and planes are built after that, and
// the image is handed out only when every step has succeeded.
TxResultCode createInternal(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                            const void* pPalette, int32_t paletteLength, uint32_t width, uint32_t height,
                            uint32_t stride, float horzResolution, float vertResolution, void* const* arPlanes,
                            int ownsPixels, TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
                            const void* pSrcMaxValue, const void* pSrcPalette, int32_t srcPaletteLength,
                            int* pPaletteGiven, TxImage** phImage)
{
    if (!TxPixelFormatIsValid(pixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    if (width == 0 || height == 0 || !acceptableResolution(horzResolution) || !acceptableResolution(vertResolution))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    TX_CHECK_NULL(phImage);

    const FormatInfo f = describe(pixelFormat);
    // rowBytes is the least a row can hold. A stride of 0 asks for defaultStride, which can exceed
    // 32 bits and so is checked here, because Stride is stored as uint32_t. An explicit stride is
    // already 32-bit but must be at least rowBytes.
    const uint64_t rowBytes = minRowBytes(width, f.bitsPerPixel);
    uint64_t rowStride = stride;
    if (stride == 0) {
        rowStride = defaultStride(width, f.bitsPerPixel);
        if (rowStride > kMaxBlockSize)
            return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    } else if (stride < rowBytes) {
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    }
    // Every plane, and all of them together, must be addressable in 32 bits.
    if (rowStride * height > kMaxBlockSize || rowStride * height * static_cast<uint64_t>(f.planeCount) > kMaxBlockSize)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // This narrowing is lossless, because the checks above keep both the plane and the whole image
    // within 32 bits.
    const uint32_t planeSize = static_cast<uint32_t>(rowStride * height);

    void* raw = nullptr;
    // The record is zero-allocated, so Planes, Palette and both limits start null, and any early
    // return below finds unset fields empty.
    TX_TRY(TxAllocZeroed(sizeof(TxImage), &raw));
    tx::ImagePtr image(static_cast<TxImage*>(raw));
    image->PixelFormat = pixelFormat;
    // The limits are built from the caller's values for this format. Either pointer may be null
    // here.
    TX_TRY(TxPixelFormatCreateMinValue(&image->MinValue, pMinValue, pixelFormat));
    TX_TRY(TxPixelFormatCreateMaxValue(&image->MaxValue, pMaxValue, pixelFormat));

    int fromCaller = 0;
    void* palette = nullptr;
    int32_t length = 0;
    // The palette is built after the limits, because it receives the image's final MinValue and
    // MaxValue together with the source description. fromCaller reports whether the caller's
    // palette was used. The returned block belongs to the image and is freed in TxImageFree.
    TX_TRY(TxPaletteCreateInternal(pixelFormat, image->MinValue, image->MaxValue, pPalette, paletteLength,
                                   srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette, srcPaletteLength,
                                   &palette, &length, &fromCaller));
    image->Palette = palette;
    image->PaletteLength = length;

    // With no caller planes, the image allocates one planeSize block per plane and owns them.
    if (arPlanes == nullptr) {
        image->OwnsPixels = 1;
        // Packed pixels are written bit by bit into their bytes: they start
        // from zero, so that the bits past a row's end hold nothing of the heap.
        for (int p = 0; p < f.planeCount; ++p)
            TX_TRY(f.bitsPerPixel < 8 ? TxAllocZeroed(planeSize, &image->Planes[p])
                                      : TxAlloc(planeSize, &image->Planes[p]));
    } else {
        // Each of the format's planeCount caller pointers must be non-null. They are stored as
        // given, and ownership follows ownsPixels, which TxImageFree reads. Slots past planeCount
        // stay null from the zeroed record.
        for (int p = 0; p < f.planeCount; ++p) {
            if (arPlanes[p] == nullptr)
                return tx::fail(TX_ERROR_INVALID_ARGUMENT);
            image->Planes[p] = arPlanes[p];
        }
        image->OwnsPixels = ownsPixels;
    }

    image->Width = width;
    image->Height = height;
    image->Stride = static_cast<uint32_t>(rowStride);
    image->HorzResolution = horzResolution;
    image->VertResolution = vertResolution;
    // pPaletteGiven is optional and is written only once everything else has succeeded.
    if (pPaletteGiven != nullptr)
        *pPaletteGiven = fromCaller;
    *phImage = image.release();
    return TX_OK;
}

}  // namespace

// tx::guard turns a failure inside the core into a result code. On any failure with a non-null
// phImage, *phImage is set to null, so a caller never keeps an old handle value.
TxResultCode TxImageCreateInternal(TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                   const void* pPalette, int32_t paletteLength, uint32_t width, uint32_t height,
                                   uint32_t stride, float horzResolution, float vertResolution,
                                   void* const* arPlanes, int ownsPixels, TxPixelFormat srcPixelFormat,
                                   const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                                   int32_t srcPaletteLength, int* pPaletteGiven, TxImage** phImage)
{
    const TxResultCode result = tx::guard([&] {
        return createInternal(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height, stride,
                              horzResolution, vertResolution, arPlanes, ownsPixels, srcPixelFormat, pSrcMinValue,
                              pSrcMaxValue, pSrcPalette, srcPaletteLength, pPaletteGiven, phImage);
    });
    if (result < 0 && phImage != nullptr)
        *phImage = nullptr;
    return result;
}

// Builds a new image, then copies a copyWidth by copyHeight rectangle of the caller's planes, from
// srcX,srcY, into it at dstX,dstY. The rectangle must lie inside the new image: with dstX 10 and
// copyWidth 20, width must be at least 30.
TxResultCode TxImageCreateFromPlanesInternal(
    TxPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue, const void* pPalette,
    int32_t paletteLength, uint32_t width, uint32_t height, uint32_t stride, float horzResolution,
    float vertResolution, uint32_t dstX, uint32_t dstY, TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
    const void* pSrcMaxValue, const void* pSrcPalette, int32_t srcPaletteLength, int64_t srcStride,
    const void* const* arSrcPlanes, uint32_t srcX, uint32_t srcY, uint32_t copyWidth, uint32_t copyHeight,
    TxImage** phImage)
{
    if (srcStride == 0)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(arSrcPlanes);
    if (!fitsWithin(dstX, copyWidth, width) || !fitsWithin(dstY, copyHeight, height))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);

    // The core constructor checks phImage and clears it on its own failures.
    int paletteGiven = 0;
    // The image is built with no caller planes, so it allocates and owns its own. It also receives
    // the source description, so its palette can be derived from the source when none is given.
    TX_TRY(TxImageCreateInternal(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height, stride,
                                 horzResolution, vertResolution, nullptr, 0, srcPixelFormat, pSrcMinValue,
                                 pSrcMaxValue, pSrcPalette, srcPaletteLength, &paletteGiven, phImage));
    // From here the record is held by image, and *phImage stays null until the copy succeeds, so a
    // failed copy leaves the caller with null.
    TxImage* const raw = *phImage;
    tx::ImagePtr image(raw);
    // Handed out again only once its pixels are in.
    *phImage = nullptr;
    // A caller palette identical to the source palette counts as not given, so the last argument
    // of the copy becomes 0.
    if (paletteGiven && samePalettedSource(raw, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette,
                                           srcPaletteLength))
        paletteGiven = 0;
    // The copy targets the new image's own stored format, limits, palette and stride rather than
    // the caller's arguments, since those may have been filled with defaults.
    const TxResultCode copied = TxPixelsCopyRectInternal(
        raw->PixelFormat, raw->MinValue, raw->MaxValue, raw->Palette, raw->PaletteLength, raw->Stride, raw->Planes,
        dstX, dstY, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette, srcPaletteLength, srcStride,
        arSrcPlanes, srcX, srcY, copyWidth, copyHeight, paletteGiven);
    if (copied < 0)
        return tx::passUp(copied);
    *phImage = image.release();
    return TX_OK;
}

// A null handle is ignored. The limits and palette are always freed. Plane blocks are freed only
// when OwnsPixels is set, and the loop runs over every slot of Planes, not just planeCount.
extern "C" void TxImageFree(TxImage* hImage)
{
    if (hImage == nullptr)
        return;
    TxFree(hImage->MinValue);
    TxFree(hImage->MaxValue);
    TxFree(hImage->Palette);
    if (hImage->OwnsPixels)
        for (void* plane : hImage->Planes)
            TxFree(plane);
    TxFree(hImage);
}
