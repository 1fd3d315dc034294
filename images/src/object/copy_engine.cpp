// The copy engine: moves a rectangle between two plane sets, converting format
// and range on the way, and the copy functions built on it.
//
// Rows are converted whole bytes at a time. Where a rectangle of 1-, 2- or
// 4-bit pixels does not start or end on a byte boundary, each row is converted
// into a staging row first and its pixels are then merged into the destination
// bit by bit, so that the destination pixels sharing those bytes keep their values.
#include <cstring>
#include <memory>
#include <vector>

#include "conversion.h"
#include "image_internal.h"
#include "sample_rows.h"

using tx::images::Rescale;
using namespace tx::images;

namespace {

// The first column at or before x that starts a byte.
uint32_t byteAlignedColumn(uint32_t x, int bitsPerPixel)
{
    // At 8 or more bits per pixel every column starts its own byte, so x is returned unchanged.
    if (bitsPerPixel >= 8)
        return x;
    // Assumes bitsPerPixel is 1, 2 or 4. For example, 2 bits gives 4 pixels per byte, so x = 7
    // rounds down to column 4.
    const uint32_t perByte = static_cast<uint32_t>(8 / bitsPerPixel);
    return x - x % perByte;
}

// Checks the formats and planes, then points each row at the byte holding the aligned start
// column. From there it takes one of four paths: a single memmove per plane, one conversion over
// all rows as a single long row, one conversion call per row, or conversion into a staging row
// followed by a bit-wise merge into the destination.
TxResultCode copyRect(TxPixelFormat dstPixelFormat, const void* pDstMinValue, const void* pDstMaxValue,
                      const void* pDstPalette, int32_t dstPaletteLength, int64_t dstStride, void* const* arDstPlanes,
                      uint32_t dstX, uint32_t dstY, TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
                      const void* pSrcMaxValue, const void* pSrcPalette, int32_t srcPaletteLength,
                      int64_t srcStride, const void* const* arSrcPlanes, uint32_t srcX, uint32_t srcY,
                      uint32_t width, uint32_t height, int forcePaletteMatch)
{
    if (!TxPixelFormatIsValid(dstPixelFormat) || !TxPixelFormatIsValid(srcPixelFormat))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TX_CHECK_NULL(arDstPlanes);
    TX_CHECK_NULL(arSrcPlanes);
    const FormatInfo d = describe(dstPixelFormat);
    const FormatInfo s = describe(srcPixelFormat);
    // Only the first planeCount entries of each plane array are checked or read.
    for (int p = 0; p < d.planeCount; ++p)
        if (arDstPlanes[p] == nullptr)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    for (int p = 0; p < s.planeCount; ++p)
        if (arSrcPlanes[p] == nullptr)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT);

    const int bs = s.bitsPerPixel;
    const int bd = d.bitsPerPixel;
    const uint32_t sx0 = byteAlignedColumn(srcX, bs);
    const uint32_t dx0 = byteAlignedColumn(dstX, bd);
    // skip counts the source pixels sharing the first byte before srcX. They are converted along
    // with the rest and dropped later. For example, 4-bit source with srcX = 5 gives sx0 = 4 and
    // skip = 1, and a width of 10 then gives count = 11.
    const uint32_t skip = srcX - sx0;
    const uint64_t count = static_cast<uint64_t>(skip) + width;
    // The conversion takes its pixel count as uint32_t, so skip plus width must fit.
    if (count > UINT32_MAX)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);

    const void* srcRows[TX_IMAGE_MAX_PLANES] = {};
    // Each plane's row pointer is moved by srcY rows of srcStride, plus the bytes minRowBytes
    // gives for the sx0 columns before the start.
    for (int p = 0; p < s.planeCount; ++p)
        srcRows[p] = static_cast<const uint8_t*>(arSrcPlanes[p]) + static_cast<int64_t>(srcY) * srcStride +
                     static_cast<int64_t>(minRowBytes(sx0, bs));
    uint8_t* dstRows[TX_IMAGE_MAX_PLANES] = {};
    for (int p = 0; p < d.planeCount; ++p)
        dstRows[p] = static_cast<uint8_t*>(arDstPlanes[p]) + static_cast<int64_t>(dstY) * dstStride +
                     static_cast<int64_t>(minRowBytes(dx0, bd));

    const bool dstAligned = dstX == dx0;
    // Staging is needed when the source or destination starts inside a byte, or when the
    // destination row does not end on a byte boundary. For example, 1-bit pixels with width 12
    // fill 12 % 8 = 4 bits of a last byte, and the other 4 pixels in that byte must be kept.
    const bool staged = skip > 0 || !dstAligned || (static_cast<uint64_t>(width) * bd) % 8 != 0;

    if (!staged) {
        TxPixelConversion* raw = nullptr;
        // The conversion is built over the real destination rows with both real strides. The loop
        // below calls ConvertRow height times without touching any pointers, so the conversion
        // steps its own rows.
        TX_TRY(TxPixelConversionCreate(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                                       reinterpret_cast<void* const*>(dstRows), dstStride, srcPixelFormat,
                                       pSrcMinValue, pSrcMaxValue, pSrcPalette, srcPaletteLength, srcRows,
                                       srcStride, static_cast<uint32_t>(count), forcePaletteMatch, &raw));
        tx::PixelConversionPtr conversion(raw);
        // Unchanged rows that lie back to back are one block.
        const uint64_t rowBytes = minRowBytes(count, bd);
        // An unchanged format with equal strides that each equal the packed row size means the
        // rows lie back to back on both sides. One memmove of rowBytes * height per plane then
        // copies everything, and memmove also copes with overlapping buffers.
        if (raw->isDirectCopy && d.planar == s.planar && dstStride == srcStride &&
            static_cast<uint64_t>(dstStride) == rowBytes) {
            for (int p = 0; p < d.planeCount; ++p)
                std::memmove(dstRows[p], srcRows[p], rowBytes * height);
            return TX_OK;
        }
        // Rows without gaps on both sides are one long row to the converters
        // that need no per-pixel buffers.
        const uint64_t blockPixels = count * height;
        // A fast row procedure or an integer rescale needs no per-pixel double rows, so it can run
        // over any pixel count in one call.
        const bool bufferless = raw->fastRowProc != nullptr || raw->rescale != Rescale::none;
        // The path is only worth taking for more than one row. The combined pixel count must still
        // fit uint32_t, and both strides must equal their packed row sizes so that no gap lies
        // between rows.
        if (bufferless && height > 1 && blockPixels <= UINT32_MAX && static_cast<uint64_t>(dstStride) == rowBytes &&
            static_cast<uint64_t>(srcStride) == minRowBytes(count, bs)) {
            TxPixelConversion* block = nullptr;
            // Strides of 0 are passed because this single call covers the whole block as one row.
            TX_TRY(TxPixelConversionCreate(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette,
                                           dstPaletteLength, reinterpret_cast<void* const*>(dstRows), 0,
                                           srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette,
                                           srcPaletteLength, srcRows, 0, static_cast<uint32_t>(blockPixels),
                                           forcePaletteMatch, &block));
            tx::PixelConversionPtr blockConversion(block);
            TX_TRY(TxPixelConversionConvertRow(block));
            return TX_OK;
        }
        for (uint32_t y = 0; y < height; ++y)
            TX_TRY(TxPixelConversionConvertRow(raw));
        return TX_OK;
    }

    // The staging row holds count pixels in the destination format, one buffer per destination
    // plane. The conversion gets a stride of 0 for it, so every row is converted into the same
    // buffer.
    const uint64_t stagingBytes = minRowBytes(count, bd);
    std::vector<std::vector<uint8_t>> staging(static_cast<size_t>(d.planeCount));
    void* stagingRows[TX_IMAGE_MAX_PLANES] = {};
    for (int p = 0; p < d.planeCount; ++p) {
        staging[static_cast<size_t>(p)].resize(stagingBytes);
        stagingRows[p] = staging[static_cast<size_t>(p)].data();
    }
    TxPixelConversion* raw = nullptr;
    TX_TRY(TxPixelConversionCreate(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                                   stagingRows, 0, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette,
                                   srcPaletteLength, srcRows, srcStride, static_cast<uint32_t>(count),
                                   forcePaletteMatch, &raw));
    tx::PixelConversionPtr conversion(raw);

    // With sub-byte destination pixels and either side starting inside a byte, the bits no longer
    // line up, so every pixel is merged one by one. Otherwise the whole bytes can be copied
    // directly.
    const bool wholeBytes = !(bd < 8 && (skip != 0 || !dstAligned));
    // Integer division floors the byte count. For example, 1-bit pixels with width 12 give 1 whole
    // byte, and firstMerged = 1 * 8 / 1 = 8, so pixels 8 to 11 are merged bit by bit.
    const uint64_t wholeByteCount = wholeBytes ? static_cast<uint64_t>(bd) * width / 8 : 0;
    const uint64_t firstMerged = bd < 8 ? wholeByteCount * 8 / static_cast<uint64_t>(bd) : width;
    // The bytes taken by the skipped leading pixels. When destination pixels are 8 bits or more,
    // the skip comes only from a sub-byte source. For example, a 4-bit source at srcX = 5
    // converted to 8 bits gives skip = 1, so the copy starts 1 byte into the staging row.
    const uint64_t stagingOffset = static_cast<uint64_t>(skip) * static_cast<uint64_t>(bd) / 8;
    for (uint32_t y = 0; y < height; ++y) {
        TX_TRY(TxPixelConversionConvertRow(raw));
        if (wholeByteCount != 0)
            for (int p = 0; p < d.planeCount; ++p)
                std::memcpy(dstRows[p], staging[static_cast<size_t>(p)].data() + stagingOffset, wholeByteCount);
        // Only 1-, 2- and 4-bit pixels (one plane) are left over.
        for (uint64_t j = firstMerged; j < width; ++j) {
            // Staging holds the skipped pixels first, so pixel j of the rectangle sits at skip +
            // j. In the destination it sits at dstX - dx0 + j, because dstRows already points at
            // the byte holding dx0.
            const unsigned value = readPackedSample(staging[0].data(), skip + j, bd);
            writePackedSample(dstRows[0], (dstX - dx0) + j, bd, value);
        }
        // The conversion writes only to staging, so the destination rows have to be advanced here,
        // one stride per row.
        for (int p = 0; p < d.planeCount; ++p)
            dstRows[p] += dstStride;
    }
    return TX_OK;
}

bool insideImage(const TxImage* image, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    // The rectangle must fit inside the image on both axes, as judged by fitsWithin.
    return fitsWithin(x, width, image->Width) && fitsWithin(y, height, image->Height);
}

// Indices may be copied as they are only between identical palettes.
bool samePalette(const TxImage* a, const TxImage* b)
{
    // Any difference in format, indexing, length, range or palette bytes sends the copy through
    // palette matching instead.
    if (a->PixelFormat != b->PixelFormat || !TX_PIXEL_FORMAT_IS_INDEXED(a->PixelFormat) ||
        a->PaletteLength != b->PaletteLength)
        return false;
    const size_t size = static_cast<size_t>(TxPixelFormatGetValueSize(a->PixelFormat));
    // Compares PaletteLength entries, each of the format's value size in bytes.
    return std::memcmp(a->MinValue, b->MinValue, size) == 0 && std::memcmp(a->MaxValue, b->MaxValue, size) == 0 &&
           std::memcmp(a->Palette, b->Palette, static_cast<size_t>(a->PaletteLength) * size) == 0;
}

}  // namespace

TxResultCode TxPixelsCopyRectInternal(TxPixelFormat dstPixelFormat, const void* pDstMinValue,
                                      const void* pDstMaxValue, const void* pDstPalette, int32_t dstPaletteLength,
                                      int64_t dstStride, void* const* arDstPlanes, uint32_t dstX, uint32_t dstY,
                                      TxPixelFormat srcPixelFormat, const void* pSrcMinValue,
                                      const void* pSrcMaxValue, const void* pSrcPalette, int32_t srcPaletteLength,
                                      int64_t srcStride, const void* const* arSrcPlanes, uint32_t srcX,
                                      uint32_t srcY, uint32_t width, uint32_t height, int forcePaletteMatch)
{
    // copyRect allocates its staging rows with std::vector, which can throw, so the whole call
    // runs inside tx::guard.
    return tx::guard([&] {
        return copyRect(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength, dstStride,
                        arDstPlanes, dstX, dstY, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette,
                        srcPaletteLength, srcStride, arSrcPlanes, srcX, srcY, width, height, forcePaletteMatch);
    });
}

extern "C" TxResultCode TxImageCopyRect(const TxImage* hSrcImage, uint32_t srcX, uint32_t srcY, uint32_t width,
                                        uint32_t height, TxImage* hDstImage, uint32_t dstX, uint32_t dstY)
{
    TX_ENTER();
    TX_CHECK_NULL(hSrcImage);
    TX_CHECK_NULL(hDstImage);
    // Each rectangle is checked against its own image before any pixel is touched.
    if (!insideImage(hSrcImage, srcX, srcY, width, height) || !insideImage(hDstImage, dstX, dstY, width, height))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // Passes 0 only when both images use identical palettes, so indices pass through unchanged;
    // any other pair passes 1.
    const int force = samePalette(hSrcImage, hDstImage) ? 0 : 1;
    return TxPixelsCopyRectInternal(hDstImage->PixelFormat, hDstImage->MinValue, hDstImage->MaxValue,
                                    hDstImage->Palette, hDstImage->PaletteLength, hDstImage->Stride,
                                    hDstImage->Planes, dstX, dstY, hSrcImage->PixelFormat, hSrcImage->MinValue,
                                    hSrcImage->MaxValue, hSrcImage->Palette, hSrcImage->PaletteLength,
                                    hSrcImage->Stride, hSrcImage->Planes, srcX, srcY, width, height, force);
}

// Only the source rectangle is checked here, since the raw destination planes carry no size of
// their own.
extern "C" TxResultCode TxImageCopyRectToDataEx(const TxImage* hImage, uint32_t x, uint32_t y, uint32_t width,
                                                uint32_t height, TxPixelFormat dstPixelFormat,
                                                const void* pDstMinValue, const void* pDstMaxValue,
                                                const void* pDstPalette, int32_t dstPaletteLength,
                                                int32_t dstStride, void* const* arDstPlanes, uint32_t dstX,
                                                uint32_t dstY, int forcePaletteMatch)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    if (!insideImage(hImage, x, y, width, height))
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    return TxPixelsCopyRectInternal(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                                    dstStride, arDstPlanes, dstX, dstY, hImage->PixelFormat, hImage->MinValue,
                                    hImage->MaxValue, hImage->Palette, hImage->PaletteLength, hImage->Stride,
                                    hImage->Planes, x, y, width, height, forcePaletteMatch);
}

// Copies the whole image to the origin of the raw planes. The destination gets no range or palette
// of its own, and palette matching is forced.
extern "C" TxResultCode TxImageCopyToData(const TxImage* hImage, TxPixelFormat dstPixelFormat, int32_t dstStride,
                                          void* const* arDstPlanes)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    return TxPixelsCopyRectInternal(dstPixelFormat, nullptr, nullptr, nullptr, 0, dstStride, arDstPlanes, 0, 0,
                                    hImage->PixelFormat, hImage->MinValue, hImage->MaxValue, hImage->Palette,
                                    hImage->PaletteLength, hImage->Stride, hImage->Planes, 0, 0, hImage->Width,
                                    hImage->Height, 1);
}

// Converts raw planes from their origin, with no range or palette on either side and palette
// matching forced.
extern "C" TxResultCode TxPixelsConvert(TxPixelFormat dstPixelFormat, int32_t dstStride, void* const* arDstPlanes,
                                        TxPixelFormat srcPixelFormat, int32_t srcStride,
                                        const void* const* arSrcPlanes, uint32_t width, uint32_t height)
{
    TX_ENTER();
    return TxPixelsCopyRectInternal(dstPixelFormat, nullptr, nullptr, nullptr, 0, dstStride, arDstPlanes, 0, 0,
                                    srcPixelFormat, nullptr, nullptr, nullptr, 0, srcStride, arSrcPlanes, 0, 0,
                                    width, height, 1);
}
