// An image decoded from a caller's 16- or 32-bit rows with given masks, the
// way a bit-field BMP's rows are decoded, alpha taken as it is stored.
#include "bmp/bmp_header.h"
#include "bmp/bmp_load.h"
#include "bmp/codec_io.h"
#include "tximages/bitmap.h"

using namespace tx;
using namespace tx::bmp;

namespace {

// Describes the caller rows as a BMP header with row coding and sends them through the same
// decoder a bit-field BMP file uses, so masks, row order and alpha handling match file loading.
// The masks are checked against bitCount before the pixel format is derived from them.
TxResultCode fromBitFields(int32_t bitCount, bool premultiplied, const Masks& masks, bool bottomUp, uint32_t width,
                           uint32_t height, uint32_t stride, const void* pixels, float horzResolution,
                           float vertResolution, TxImage** phImage)
{
    TX_TRY(checkMasks(masks, bitCount));
    BmpHeader header;
    TX_TRY(pixelFormatForMasks(masks, premultiplied, &header.pixelFormat));
    header.width = width;
    header.height = height;
    header.bottomUp = bottomUp;
    header.bits = bitCount;
    header.coding = Coding::Rows;
    header.masks = masks;
    header.rowStride = stride;
    // Every row but the last spans a full stride, and the last needs only its own packed bytes.
    // For example, height 3 with stride 24 gives 2 * 24 plus one row's bytes. height - 1 cannot
    // wrap because the entry point rejects height 0.
    header.dataBytes = uint64_t(height - 1) * stride + codec::rowBytes(width, uint64_t(bitCount));
    header.horzResolution = horzResolution;
    header.vertResolution = vertResolution;
    // The rows are read through a stream of exactly their size, so a
    // stride or size that does not fit can never read past them.
    if (header.dataBytes > UINT32_MAX)
        return fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    HTxStream stream = nullptr;
    // The stream reads the caller's buffer without copying it, and owner takes the stream so it is
    // released on every return path.
    TX_TRY(TxMemoryStreamCreateFromBuffer(pixels, uint32_t(header.dataBytes), &stream));
    tx::StreamPtr owner(stream);
    return createAndDecode(header, stream, phImage, true);
}

}  // namespace

extern "C" TxResultCode TxImageCreateFromBitFieldData(int32_t bitCount, int32_t premultiplied, int32_t paletteAlpha,
                                                      uint32_t alphaMask, uint32_t redMask, uint32_t greenMask,
                                                      uint32_t blueMask, int32_t bottomUp, uint32_t width,
                                                      uint32_t height, uint32_t stride, const void* pPixels,
                                                      float horzResolution, float vertResolution, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK(bitCount == 16 || bitCount == 32, TX_ERROR_INVALID_ARGUMENT, L"bitCount must be 16 or 32");
    TX_CHECK(premultiplied == 0 || premultiplied == 1, TX_ERROR_INVALID_ARGUMENT, L"premultiplied must be 0 or 1");
    TX_CHECK(paletteAlpha == 0 || paletteAlpha == 1, TX_ERROR_INVALID_ARGUMENT, L"paletteAlpha must be 0 or 1");
    TX_CHECK(bottomUp == 0 || bottomUp == 1, TX_ERROR_INVALID_ARGUMENT, L"bottomUp must be 0 or 1");
    TX_CHECK(width != 0 && height != 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"width and height must not be 0");
    // A stride below one packed row would make rows overlap, so it is rejected before any
    // decoding.
    TX_CHECK(stride >= codec::rowBytes(width, uint64_t(bitCount)), TX_ERROR_INVALID_ARGUMENT,
             L"stride is below the row size");
    TX_CHECK_NULL(pPixels);
    TX_CHECK(horzResolution >= 0 && vertResolution >= 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE,
             L"resolution is negative");
    TX_CHECK_NULL(phImage);
    // Masks::of takes red, green, blue, alpha, while the parameters list alphaMask first, so the
    // order is rearranged here.
    return guard([&] {
        return fromBitFields(bitCount, premultiplied != 0, Masks::of(redMask, greenMask, blueMask, alphaMask),
                             bottomUp != 0, width, height, stride, pPixels, horzResolution, vertResolution, phImage);
    });
}
