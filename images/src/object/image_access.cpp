// Getters of the image record and the palette setters.
#include <cstring>

#include "image_internal.h"

using namespace tx::images;

namespace {

// This is the byte size of one pixel value of the image's format. It sizes the limits and each
// palette entry.
size_t valueSize(const TxImage* image)
{
    return static_cast<size_t>(TxPixelFormatGetValueSize(image->PixelFormat));
}

// This is the common shape of the scalar getters. Each null pointer is reported with a message
// naming it, and the field's result is converted to T. The plane and image sizes are computed in
// 64 bits and narrowed to uint32_t here.
template <class T, class Field>
TxResultCode getField(const TxImage* hImage, T* pValue, Field field)
{
    if (hImage == nullptr)
        return tx::fail(TX_ERROR_NULL_ARGUMENT, L"hImage is NULL");
    if (pValue == nullptr)
        return tx::fail(TX_ERROR_NULL_ARGUMENT, L"pValue is NULL");
    *pValue = static_cast<T>(field(*hImage));
    return TX_OK;
}

// The minimum or maximum value (limit) of the image, one pixel value's bytes.
TxResultCode copyLimit(const TxImage* hImage, void* pValue, void* TxImage::*limit)
{
    // valueSize bytes are copied, so pValue must have room for one value of the image's format.
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pValue);
    std::memcpy(pValue, hImage->*limit, valueSize(hImage));
    return TX_OK;
}

// Reading and writing one palette entry: the checks, then copy(entry, size)
// with the entry's bytes.
template <class Copy>
TxResultCode atPaletteEntry(const TxImage* hImage, uint32_t index, const void* pValue, Copy copy)
{
    // The checks run in order: null pointers, then a missing palette (INVALID_OPERATION), then the
    // index. The index is compared unsigned, and an entry starts at index * valueSize bytes into
    // the palette.
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pValue);
    if (hImage->Palette == nullptr)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    if (index >= static_cast<uint32_t>(hImage->PaletteLength))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    const size_t size = valueSize(hImage);
    copy(static_cast<uint8_t*>(hImage->Palette) + index * size, size);
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxImageGetPixelFormat(const TxImage* hImage, TxPixelFormat* pValue)
{
    TX_ENTER();
    return getField(hImage, pValue, [](const TxImage& i) { return i.PixelFormat; });
}

extern "C" TxResultCode TxImageGetMinValue(const TxImage* hImage, void* pValue)
{
    TX_ENTER();
    return copyLimit(hImage, pValue, &TxImage::MinValue);
}

extern "C" TxResultCode TxImageGetMaxValue(const TxImage* hImage, void* pValue)
{
    TX_ENTER();
    return copyLimit(hImage, pValue, &TxImage::MaxValue);
}

extern "C" TxResultCode TxImageGetPaletteLength(const TxImage* hImage, int32_t* pValue)
{
    TX_ENTER();
    return getField(hImage, pValue, [](const TxImage& i) { return i.PaletteLength; });
}

// This returns the image's own block, not a copy. It stays owned by the image, and
// TxImageSetPalette frees it when replacing the palette.
extern "C" TxResultCode TxImageGetPalette(const TxImage* hImage, void** ppPalette)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(ppPalette);
    *ppPalette = hImage->Palette;
    return TX_OK;
}

extern "C" TxResultCode TxImageCopyPalette(const TxImage* hImage, void* pPalette)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    // pPalette is required only when PaletteLength is nonzero. The buffer must hold PaletteLength
    // * valueSize bytes.
    if (hImage->PaletteLength != 0)
        TX_CHECK_NULL(pPalette);
    if (hImage->Palette == nullptr)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    std::memcpy(pPalette, hImage->Palette, static_cast<size_t>(hImage->PaletteLength) * valueSize(hImage));
    return TX_OK;
}

extern "C" TxResultCode TxImageGetPaletteEntry(const TxImage* hImage, uint32_t index, void* pValue)
{
    TX_ENTER();
    return atPaletteEntry(hImage, index, pValue,
                          [&](const uint8_t* entry, size_t size) { std::memcpy(pValue, entry, size); });
}

extern "C" TxResultCode TxImageGetWidth(const TxImage* hImage, uint32_t* pValue)
{
    TX_ENTER();
    return getField(hImage, pValue, [](const TxImage& i) { return i.Width; });
}

extern "C" TxResultCode TxImageGetHeight(const TxImage* hImage, uint32_t* pValue)
{
    TX_ENTER();
    return getField(hImage, pValue, [](const TxImage& i) { return i.Height; });
}

extern "C" TxResultCode TxImageGetStride(const TxImage* hImage, uint32_t* pValue)
{
    TX_ENTER();
    return getField(hImage, pValue, [](const TxImage& i) { return i.Stride; });
}

// Both sizes fit in 32 bits: the constructors refuse larger images.
extern "C" TxResultCode TxImageGetPlaneSize(const TxImage* hImage, uint32_t* pValue)
{
    TX_ENTER();
    // The product is formed in 64 bits before getField narrows it.
    return getField(hImage, pValue, [](const TxImage& i) { return uint64_t{i.Stride} * i.Height; });
}

extern "C" TxResultCode TxImageGetSize(const TxImage* hImage, uint32_t* pValue)
{
    TX_ENTER();
    return getField(hImage, pValue, [](const TxImage& i) {
        // The total size multiplies the plane size by the format's plane count.
        return uint64_t{i.Stride} * i.Height * static_cast<uint64_t>(describe(i.PixelFormat).planeCount);
    });
}

extern "C" TxResultCode TxImageGetHorzResolution(const TxImage* hImage, float* pValue)
{
    TX_ENTER();
    return getField(hImage, pValue, [](const TxImage& i) { return i.HorzResolution; });
}

extern "C" TxResultCode TxImageGetVertResolution(const TxImage* hImage, float* pValue)
{
    TX_ENTER();
    return getField(hImage, pValue, [](const TxImage& i) { return i.VertResolution; });
}

extern "C" TxResultCode TxImageGetPlanes(const TxImage* hImage, void** arPlanes)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(arPlanes);
    const int planes = describe(hImage).planeCount;
    // arPlanes must have room for the format's planeCount pointers, and only those slots are
    // written.
    for (int p = 0; p < planes; ++p)
        arPlanes[p] = hImage->Planes[p];
    return TX_OK;
}

extern "C" TxResultCode TxImageGetPixels(const TxImage* hImage, void** pPixels)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pPixels);
    // Only single-plane formats have one pixel block to return. A multi-plane image answers
    // INVALID_OPERATION.
    if (describe(hImage).planeCount > 1)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    *pPixels = hImage->Planes[0];
    return TX_OK;
}

extern "C" TxResultCode TxImageSetPaletteEntry(TxImage* hImage, uint32_t index, const void* pValue)
{
    TX_ENTER();
    // This writes one entry in place, after the same checks as reading it.
    return atPaletteEntry(hImage, index, pValue,
                          [&](uint8_t* entry, size_t size) { std::memcpy(entry, pValue, size); });
}

extern "C" TxResultCode TxImageSetPalette(TxImage* hImage, const void* pPalette, int32_t length)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pPalette);
    // Only images that already have a palette accept a new one.
    if (hImage->Palette == nullptr)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    // The length must run from 1 to 2 to the power indexBits; with indexBits 4 that allows 1 to 16
    // entries.
    const int32_t capacity = 1 << describe(hImage).indexBits;
    if (length <= 0 || length > capacity)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    const uint32_t bytes = static_cast<uint32_t>(length) * static_cast<uint32_t>(valueSize(hImage));
    void* copy = nullptr;
    // The new block is allocated and filled before the old one is freed. If allocation fails, the
    // image keeps its palette unchanged.
    TX_TRY(TxAlloc(bytes, &copy));
    std::memcpy(copy, pPalette, bytes);
    TxFree(hImage->Palette);
    hImage->Palette = copy;
    hImage->PaletteLength = length;
    return TX_OK;
}
