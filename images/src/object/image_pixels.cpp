// Single-pixel access for every layout (interleaved, planar, packed sub-byte
// samples, palette indices) and the typed accessors of the three common formats.
#include <cstring>

#include "image_internal.h"
#include "sample_rows.h"

using namespace tx::images;

namespace {

// Returns the start of row y in the given plane. y is widened to 64 bits before it is multiplied
// by Stride, so a tall image with a wide stride cannot wrap the offset at 32 bits. The plane index
// is not checked; interleaved and packed layouts use plane 0 only.
uint8_t* rowOf(const TxImage* image, int plane, uint32_t y)
{
    return static_cast<uint8_t*>(image->Planes[plane]) + static_cast<uint64_t>(y) * image->Stride;
}

// Coordinates are unsigned, so only the upper edges need testing. x == Width is already outside.
bool outside(const TxImage* image, uint32_t x, uint32_t y)
{
    return x >= image->Width || y >= image->Height;
}

// The raw palette index of a pixel; index sizes above 8 bits do not exist.
int32_t readIndex(const TxImage* image, const FormatInfo& f, uint32_t x, uint32_t y)
{
    // An 8-bit index is a whole byte and is read directly. Smaller indices are packed several to a
    // byte and are unpacked by readPackedSample. Every caller rejects index sizes above 8 bits
    // before it gets here.
    const uint8_t* row = rowOf(image, 0, y);
    return f.indexBits == 8 ? row[x] : static_cast<int32_t>(readPackedSample(row, x, f.indexBits));
}

// The index is narrowed without a check. TxImageSetPixelIndex range-checks it first.
// TxImageSetPixel takes it from TxPaletteFindNearest, which returns 0 or a position inside the
// palette.
void writeIndex(TxImage* image, const FormatInfo& f, uint32_t x, uint32_t y, int32_t index)
{
    uint8_t* row = rowOf(image, 0, y);
    if (f.indexBits == 8)
        row[x] = static_cast<uint8_t>(index);
    else
        writePackedSample(row, x, f.indexBits, static_cast<unsigned>(index));
}

// Checks shared by the typed accessors: handle, out-pointer, exact format.
TxResultCode checkTyped(const TxImage* hImage, const void* pValue, TxPixelFormat format)
{
    // The checks run in this order, so a null handle is reported before a null out-pointer. The
    // format must match the exact code; any other code fails with TX_ERROR_INVALID_FORMAT.
    if (hImage == nullptr)
        return tx::fail(TX_ERROR_NULL_ARGUMENT, L"hImage is NULL");
    if (pValue == nullptr)
        return tx::fail(TX_ERROR_NULL_ARGUMENT, L"pValue is NULL");
    if (hImage->PixelFormat != format)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    return TX_OK;
}

// The format is checked before the bounds. A wrong-format call with bad coordinates therefore
// reports TX_ERROR_INVALID_FORMAT, not TX_ERROR_ARGUMENT_OUT_OF_RANGE.
TxResultCode checkTypedPixel(const TxImage* hImage, const void* pValue, TxPixelFormat format, uint32_t x,
                             uint32_t y)
{
    TX_TRY(checkTyped(hImage, pValue, format));
    if (outside(hImage, x, y))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    return TX_OK;
}

}  // namespace

// Writes one pixel's value into pValue. For indexed images this is the palette entry, not the
// index. pValue must hold a full value of the format: valueSize bytes, or channelCount *
// bytesPerChannel for planar images.
extern "C" TxResultCode TxImageGetPixel(const TxImage* hImage, uint32_t x, uint32_t y, void* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pValue);
    if (outside(hImage, x, y))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    const FormatInfo f = describe(hImage);
    auto* out = static_cast<uint8_t*>(pValue);
    if (f.indexed) {
        if (f.indexBits > 8)
            return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
        int32_t index = readIndex(hImage, f, x, y);
        // A stored index past the end of the palette reads entry 0 instead of memory past the
        // palette. For example, a 4-bit image with 10 entries that stores index 12 returns entry
        // 0. The index cannot be negative because it comes from a byte or a packed field.
        if (index >= hImage->PaletteLength)
            index = 0;
        std::memcpy(out, static_cast<const uint8_t*>(hImage->Palette) + static_cast<size_t>(index) * f.valueSize,
                    static_cast<size_t>(f.valueSize));
    } else if (f.planar) {
        // Planar: channel c is read from plane c at the same x offset. The channels are packed
        // back to back into pValue, bytesPerChannel each.
        for (int c = 0; c < f.channelCount; ++c)
            std::memcpy(out + c * f.bytesPerChannel, rowOf(hImage, c, y) + static_cast<size_t>(x) * f.bytesPerChannel,
                        static_cast<size_t>(f.bytesPerChannel));
    } else if (f.bitsPerPixel < 8) {
        // Packed samples below 8 bits without a palette: one output byte holds the sample in its
        // low bits.
        out[0] = static_cast<uint8_t>(readPackedSample(rowOf(hImage, 0, y), x, f.bitsPerPixel));
    } else {
        // Interleaved: the whole pixel is valueSize contiguous bytes.
        std::memcpy(out, rowOf(hImage, 0, y) + static_cast<size_t>(x) * f.valueSize, static_cast<size_t>(f.valueSize));
    }
    return TX_OK;
}

// The value has the same layout that TxImageGetPixel writes. For indexed images it is a colour,
// not an index.
extern "C" TxResultCode TxImageSetPixel(TxImage* hImage, uint32_t x, uint32_t y, const void* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pValue);
    if (outside(hImage, x, y))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    const FormatInfo f = describe(hImage);
    const auto* in = static_cast<const uint8_t*>(pValue);
    if (f.indexed) {
        if (f.indexBits > 8)
            return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
        int32_t index = 0;
        // The colour is replaced by the index of the closest palette entry. A later
        // TxImageGetPixel can therefore return a different colour. With an empty palette, index 0
        // is written. A palette TxPaletteFindNearest cannot search, such as a non-RGB one, returns
        // its error and leaves the pixel unchanged.
        TX_TRY(TxPaletteFindNearest(pValue, hImage->PixelFormat, hImage->Palette, hImage->PaletteLength, &index));
        writeIndex(hImage, f, x, y, index);
    } else if (f.planar) {
        for (int c = 0; c < f.channelCount; ++c)
            std::memcpy(rowOf(hImage, c, y) + static_cast<size_t>(x) * f.bytesPerChannel, in + c * f.bytesPerChannel,
                        static_cast<size_t>(f.bytesPerChannel));
    } else if (f.bitsPerPixel < 8) {
        // The value must fit in the sample width. For 2-bit samples, values 4 and above are
        // rejected, so writePackedSample never receives bits beyond the field.
        if (in[0] >= (1u << f.bitsPerPixel))
            return tx::fail(TX_ERROR_INVALID_ARGUMENT);
        writePackedSample(rowOf(hImage, 0, y), x, f.bitsPerPixel, in[0]);
    } else {
        std::memcpy(rowOf(hImage, 0, y) + static_cast<size_t>(x) * f.valueSize, in, static_cast<size_t>(f.valueSize));
    }
    return TX_OK;
}

// Requires a palette, not an indexed format code. The palette is checked before the coordinates.
// The raw stored index is returned even when it lies past the palette's end, whereas
// TxImageGetPixel maps such an index to entry 0.
extern "C" TxResultCode TxImageGetPixelIndex(const TxImage* hImage, uint32_t x, uint32_t y, int32_t* pIndex)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pIndex);
    if (hImage->Palette == nullptr)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    if (outside(hImage, x, y))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    const FormatInfo f = describe(hImage);
    if (f.indexBits > 8)
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    *pIndex = readIndex(hImage, f, x, y);
    return TX_OK;
}

extern "C" TxResultCode TxImageSetPixelIndex(TxImage* hImage, uint32_t x, uint32_t y, int32_t index)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    if (hImage->Palette == nullptr)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    // Both the coordinates and the index are range-checked before anything is written. For a
    // 16-entry palette, valid indices are 0 to 15.
    if (outside(hImage, x, y) || index < 0 || index >= hImage->PaletteLength)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    const FormatInfo f = describe(hImage);
    if (f.indexBits > 8)
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
    writeIndex(hImage, f, x, y, index);
    return TX_OK;
}

// ------------------------------------------------------------ typed

extern "C" TxResultCode TxImageGetRgbMinValue(const TxImage* hImage, TxRgb* pValue)
{
    TX_ENTER();
    // The exact-format check guarantees that MinValue is a 3-byte RGB value.
    TX_TRY(checkTyped(hImage, pValue, txpfRgb));
    std::memcpy(pValue, hImage->MinValue, sizeof(TxRgb));
    return TX_OK;
}

extern "C" TxResultCode TxImageGetRgbMaxValue(const TxImage* hImage, TxRgb* pValue)
{
    TX_ENTER();
    TX_TRY(checkTyped(hImage, pValue, txpfRgb));
    std::memcpy(pValue, hImage->MaxValue, sizeof(TxRgb));
    return TX_OK;
}

extern "C" TxResultCode TxImageGetRgbPixel(const TxImage* hImage, uint32_t x, uint32_t y, TxRgb* pValue)
{
    TX_ENTER();
    TX_TRY(checkTypedPixel(hImage, pValue, txpfRgb, x, y));
    // txpfRgb is interleaved with 3 bytes per pixel, so pixel x starts at x * 3 in the row.
    std::memcpy(pValue, rowOf(hImage, 0, y) + static_cast<size_t>(x) * 3, sizeof(TxRgb));
    return TX_OK;
}

extern "C" TxResultCode TxImageSetRgbPixel(TxImage* hImage, uint32_t x, uint32_t y, const TxRgb* pValue)
{
    TX_ENTER();
    TX_TRY(checkTypedPixel(hImage, pValue, txpfRgb, x, y));
    std::memcpy(rowOf(hImage, 0, y) + static_cast<size_t>(x) * 3, pValue, sizeof(TxRgb));
    return TX_OK;
}

extern "C" TxResultCode TxImageGetGrayscaleMinValue(const TxImage* hImage, uint8_t* pValue)
{
    TX_ENTER();
    TX_TRY(checkTyped(hImage, pValue, txpfGrayscale));
    *pValue = *static_cast<const uint8_t*>(hImage->MinValue);
    return TX_OK;
}

extern "C" TxResultCode TxImageGetGrayscaleMaxValue(const TxImage* hImage, uint8_t* pValue)
{
    TX_ENTER();
    TX_TRY(checkTyped(hImage, pValue, txpfGrayscale));
    *pValue = *static_cast<const uint8_t*>(hImage->MaxValue);
    return TX_OK;
}

extern "C" TxResultCode TxImageGetGrayscalePixel(const TxImage* hImage, uint32_t x, uint32_t y, uint8_t* pValue)
{
    TX_ENTER();
    TX_TRY(checkTypedPixel(hImage, pValue, txpfGrayscale, x, y));
    *pValue = rowOf(hImage, 0, y)[x];
    return TX_OK;
}

extern "C" TxResultCode TxImageSetGrayscalePixel(TxImage* hImage, uint32_t x, uint32_t y, int32_t value)
{
    TX_ENTER();
    // &value is passed only to satisfy the shared null check and is never null.
    TX_TRY(checkTypedPixel(hImage, &value, txpfGrayscale, x, y));
    // Only the low 8 bits are stored; for example, 300 becomes 44. Values out of range are not
    // rejected.
    rowOf(hImage, 0, y)[x] = static_cast<uint8_t>(value);
    return TX_OK;
}

extern "C" TxResultCode TxImageGetMonochromeMinValue(const TxImage* hImage, int* pValue)
{
    TX_ENTER();
    TX_TRY(checkTyped(hImage, pValue, txpfMonochrome));
    *pValue = *static_cast<const uint8_t*>(hImage->MinValue) != 0 ? 1 : 0;
    return TX_OK;
}

extern "C" TxResultCode TxImageGetMonochromeMaxValue(const TxImage* hImage, int* pValue)
{
    TX_ENTER();
    TX_TRY(checkTyped(hImage, pValue, txpfMonochrome));
    *pValue = *static_cast<const uint8_t*>(hImage->MaxValue) != 0 ? 1 : 0;
    return TX_OK;
}

extern "C" TxResultCode TxImageGetMonochromePixel(const TxImage* hImage, uint32_t x, uint32_t y, int* pValue)
{
    TX_ENTER();
    TX_TRY(checkTypedPixel(hImage, pValue, txpfMonochrome, x, y));
    *pValue = static_cast<int>(readPackedSample(rowOf(hImage, 0, y), x, 1));
    return TX_OK;
}

extern "C" TxResultCode TxImageSetMonochromePixel(TxImage* hImage, uint32_t x, uint32_t y, int value)
{
    TX_ENTER();
    TX_TRY(checkTypedPixel(hImage, &value, txpfMonochrome, x, y));
    // Any nonzero value is stored as 1.
    writePackedSample(rowOf(hImage, 0, y), x, 1, value != 0 ? 1u : 0u);
    return TX_OK;
}
