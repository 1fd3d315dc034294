// An image as a new DIB section, written by the BMP writer: the bitmap
// information goes to GDI, the rows straight into the section's bits.
#include "bmp/bmp_save_types.h"
#include "bmp/bmp_writer.h"
#include "bmp/codec_io.h"
#include "gdi/gdi.h"
#include "tximages/bitmap.h"

using namespace tx;
using namespace tx::bmp;

namespace {

// Room for a V4 header; palettes make the stream grow.
constexpr uint32_t kInfoStreamCapacity = 108;

using OwnedSection = std::unique_ptr<TxGdiBitmapHandle, tx::FlatDeleter<&DeleteObject>>;

// writeBitmapInfo fills a memory stream that starts with room for a V4 header, and the stream's
// buffer is then detached into pBlock. The writer's owner is declared after the stream's owner, so
// the writer is destroyed first.
TxResultCode bitmapInfoOf(const PreparedImage& prepared, bool bottomUp, tx::BlockPtr<>* pBlock)
{
    HTxStream stream = nullptr;
    TX_TRY(TxMemoryStreamCreateWithCapacity(kInfoStreamCapacity, &stream));
    tx::StreamPtr streamOwner(stream);
    HTxStreamWriter writer = nullptr;
    TX_TRY(TxStreamWriterCreate(stream, 0, txboLittleEndian, &writer));
    tx::StreamWriterPtr writerOwner(writer);
    TX_TRY(writeBitmapInfo(writer, prepared, bottomUp));
    void* block = nullptr;
    uint32_t length = 0;
    TX_TRY(TxMemoryStreamDetachBuffer(stream, &block, &length));
    pBlock->reset(block);
    return TX_OK;
}

// The section is created with no device context and DIB_RGB_COLORS, so its colour table is read as
// RGB values. OwnedSection calls DeleteObject on the section if any later step fails. Ownership
// passes to the caller only after the rows are written and GdiFlush succeeds.
TxResultCode toSection(const TxImage* image, const TxBmpSaveOptions& options, HBITMAP* phBitmap)
{
    PreparedImage prepared;
    TX_TRY(prepareForSaving(image, options, &prepared));
    bool bottomUp = options.BottomUp != 0;
    tx::BlockPtr<> info;
    TX_TRY(bitmapInfoOf(prepared, bottomUp, &info));

    void* bits = nullptr;
    OwnedSection section(
        CreateDIBSection(nullptr, static_cast<const BITMAPINFO*>(info.get()), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section || bits == nullptr)
        return fail(TX_ERROR_IO);

    uint64_t padded = prepared.paddedRowBytes();
    HTxStream rows = nullptr;
    // The stream spans padded * height bytes of the section's bits. Each packed row is written as
    // padded bytes in turn, so the stream position alone decides where a row lands, and the row
    // index is ignored.
    TX_TRY(TxMemoryStreamCreateFromBufferWritable(bits, uint32_t(padded * prepared.height), &rows));
    tx::StreamPtr rowsOwner(rows);
    TX_TRY(packRows(prepared, bottomUp, true, [&](uint32_t, const uint8_t* row) {
        return TxStreamWrite(rows, row, uint32_t(padded));
    }));
    // GdiFlush completes any GDI work still batched on this thread before the bitmap is handed
    // out.
    if (!GdiFlush())
        return fail(TX_ERROR_IO);
    *phBitmap = section.release();
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxImageToHBitmapEx(const TxImage* hImage, const TxBmpSaveOptions* pOptions,
                                           HBITMAP* phBitmap)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(phBitmap);
    return guard([&] { return toSection(hImage, *pOptions, phBitmap); });
}

extern "C" TxResultCode TxImageToHBitmap(const TxImage* hImage, HBITMAP* phBitmap)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(phBitmap);
    return guard([&] {
        // Type is overwritten by defaultSaveType just below, and BottomUp 1 asks for bottom-up
        // rows, the same as the default save options.
        TxBmpSaveOptions options{0, 1};
        TX_TRY(defaultSaveType(hImage, &options.Type));
        return toSection(hImage, options, phBitmap);
    });
}
