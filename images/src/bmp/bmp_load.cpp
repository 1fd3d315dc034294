// Loading a BMP: headers, the image they describe, then its pixels.
#include "bmp/bmp_load.h"

#include "bmp/bmp_pixels.h"
#include "bmp/codec_io.h"
#include "files/decoded_size.h"

namespace tx::bmp {

// Clamps a width or height of 0 to a 1×1 image and refuses images whose 32-bit-aligned rows pass
// codec::kMaxImageBytes. It creates the image with the header's palette and resolutions, then
// picks the row or run-length decoder by coding; *phImage is written only after decoding succeeds.
TxResultCode createAndDecode(const BmpHeader& header, HTxStream dataStream, TxImage** phImage, bool alphaAsStored)
{
    // A picture of width or height 0 still gives an image: one black pixel.
    bool empty = header.width == 0 || header.height == 0;
    uint32_t width = empty ? 1 : header.width;
    uint32_t height = empty ? 1 : header.height;
    // Rows are rounded up to whole 32-bit words: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
    // bytes.
    uint64_t imageRow = (uint64_t(width) * uint64_t(TxPixelFormatGetBitsPerPixel(header.pixelFormat)) + 31) / 32 * 4;
    if (imageRow * height > codec::kMaxImageBytes)
        return fail(TX_ERROR_NOT_SUPPORTED);

    TxImage* raw = nullptr;
    const void* palette = header.palette.empty() ? nullptr : header.palette.data();
    TX_TRY(TxImageCreateEx(header.pixelFormat, nullptr, nullptr, palette, int32_t(header.paletteLength), width,
                           height, 0, header.horzResolution, header.vertResolution, &raw));
    tx::ImagePtr image(raw);

    void* pixels = nullptr;
    uint32_t stride = 0;
    TX_TRY(TxImageGetPixels(raw, &pixels));
    TX_TRY(TxImageGetStride(raw, &stride));
    PixelTarget target{static_cast<uint8_t*>(pixels), stride};
    // Row decoding writes every row, but run-length data may skip pixels and leave them to be
    // zero, and the empty case must come out black.
    if (empty || header.coding != Coding::Rows)
        TX_TRY(TxMemoryFill(pixels, 0, stride * height));
    if (!empty) {
        if (header.coding == Coding::Rows)
            TX_TRY(decodeRows(dataStream, header, target, alphaAsStored));
        else
            TX_TRY(decodeRunLengths(dataStream, header, target));
    }
    *phImage = image.release();
    return TX_OK;
}

TxResultCode loadBmp(HTxStream stream, TxBmpInfo* pInfo, TxImage** phImage)
{
    BmpHeader header;
    TX_TRY(readFileHeader(stream, &header));
    // Run-length data may claim a picture a thousand times its size.
    if (files::exceedsPixelLimit(header.width, header.height))
        return fail(TX_ERROR_NOT_SUPPORTED, files::kTooManyPixelsMessage);
    // readFileHeader leaves the stream somewhere inside the file, so the pixel data must be sought
    // explicitly.
    TX_TRY(TxStreamSetPosition(stream, header.dataPosition));
    TX_TRY(createAndDecode(header, stream, phImage));
    if (pInfo != nullptr)
        *pInfo = header.info;
    return TX_OK;
}

}  // namespace tx::bmp
