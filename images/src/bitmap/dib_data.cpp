// An image written into a caller's buffer in the row layout of a BMP save
// type, with its palette handed out beside it. Alpha stays as it is: the
// caller builds its own bitmap from these rows.
#include <cstring>

#include "bmp/bmp_save_types.h"
#include "bmp/bmp_writer.h"
#include "bmp/codec_io.h"
#include "tximages/bitmap.h"

using namespace tx;
using namespace tx::bmp;

namespace {

// Each check runs before anything is written: the save type must exist, canSave must accept the
// image for the DibData target, and stride must hold a whole row. The output pointers are set only
// after every row is packed, so on a failing step the palette block is freed by its BlockPtr and
// the out parameters keep their values.
TxResultCode toDibData(const TxImage* image, int32_t typeNumber, int32_t bottomUp, uint32_t stride, void* pixels,
                       void** ppPalette, int32_t* pPaletteLength, int32_t* pPaletteHasAlpha)
{
    const SaveType* type = nullptr;
    TX_TRY(findSaveType(typeNumber, &type));
    int32_t fits = 0;
    TX_TRY(canSave(image, TxBmpSaveOptions{typeNumber, bottomUp}, SaveTarget::DibData, &fits));
    if (!fits)
        return fail(TX_ERROR_INVALID_ARGUMENT);
    uint32_t width = 0;
    TX_TRY(TxImageGetWidth(image, &width));
    // The row length for width pixels at the type's bit count, with no padding. A larger stride
    // leaves extra bytes at the end of each row that the copy below never touches.
    uint64_t rowBytes = codec::rowBytes(width, uint64_t(type->bits));
    if (stride < rowBytes)
        return fail(TX_ERROR_INVALID_ARGUMENT);

    PreparedImage prepared;
    TX_TRY(prepareImage(image, typeNumber, false, &prepared));
    tx::BlockPtr<> palette;
    // An image without a palette leaves the BlockPtr empty, and that empty value is what goes out
    // through ppPalette.
    if (prepared.paletteLength != 0) {
        void* block = nullptr;
        TX_TRY(TxAlloc(uint32_t(prepared.paletteQuads.size()), &block));
        std::memcpy(block, prepared.paletteQuads.data(), prepared.paletteQuads.size());
        palette.reset(block);
    }
    auto* out = static_cast<uint8_t*>(pixels);
    // Each row is placed at index * stride, with the product taken in 64 bits so that large
    // buffers do not wrap. Which index a row gets depends on the bottomUp order passed to
    // packRows. Only rowBytes bytes are copied per row.
    TX_TRY(packRows(prepared, bottomUp != 0, false, [&](uint32_t index, const uint8_t* row) {
        std::memcpy(out + uint64_t(index) * stride, row, size_t(rowBytes));
        return TX_OK;
    }));
    *ppPalette = palette.release();
    *pPaletteLength = int32_t(prepared.paletteLength);
    *pPaletteHasAlpha = type->paletteAlpha ? 1 : 0;
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxImageToDibData(const TxImage* hImage, int32_t type, int32_t bottomUp, uint32_t stride,
                                         void* pPixels, void** ppPalette, int32_t* pPaletteLength,
                                         int32_t* pPaletteHasAlpha)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pPixels);
    TX_CHECK_NULL(ppPalette);
    TX_CHECK_NULL(pPaletteLength);
    TX_CHECK_NULL(pPaletteHasAlpha);
    return guard([&] {
        return toDibData(hImage, type, bottomUp, stride, pPixels, ppPalette, pPaletteLength, pPaletteHasAlpha);
    });
}
