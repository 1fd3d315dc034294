// A DIB section as a new image: its description is checked like a BMP
// header, its colour table read through a memory device context, and its bits
// decoded by the BMP decoder as a file's pixel data would be.
#include <cstring>
#include <vector>

#include "bmp/bmp_header.h"
#include "bmp/bmp_load.h"
#include "bmp/codec_io.h"
#include "gdi/gdi.h"
#include "tximages/bitmap.h"

using namespace tx;
using namespace tx::bmp;

namespace {

constexpr LONG kPlainBitmapType = 0;
constexpr uint32_t kInfoHeaderBytes = 40;

bool validBitCount(unsigned bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The row length must cover at least the word-aligned row. For example, 3 pixels at 24 bits is 72
// bits; (72 + 15) / 16 * 2 gives 10 bytes, so a bmWidthBytes of 9 is rejected.
TxResultCode checkDescription(const BITMAP& bitmap)
{
    if (bitmap.bmType != kPlainBitmapType || bitmap.bmWidth < 0 || bitmap.bmHeight < 0 ||
        bitmap.bmWidthBytes < 0 || bitmap.bmPlanes != 1 || !validBitCount(bitmap.bmBitsPixel))
        return fail(TX_ERROR_INVALID_FORMAT);
    // Rows are at least aligned to 16 bits.
    uint64_t wordAligned = (uint64_t(bitmap.bmWidth) * bitmap.bmBitsPixel + 15) / 16 * 2;
    if (uint64_t(bitmap.bmWidthBytes) < wordAligned)
        return fail(TX_ERROR_INVALID_FORMAT);
    return TX_OK;
}

// The header must be the 40-byte kind and must agree with the BITMAP description. The height is
// compared by its magnitude, because a negative biHeight marks top-down rows while bmHeight has
// already been checked to be non-negative. A null bmBits is refused, since the pixels are read
// from there.
TxResultCode checkSectionHeader(const DIBSECTION& section)
{
    const BITMAPINFOHEADER& header = section.dsBmih;
    const BITMAP& bitmap = section.dsBm;
    int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
    if (header.biSize != kInfoHeaderBytes || header.biWidth != bitmap.bmWidth || rows != bitmap.bmHeight ||
        header.biPlanes != bitmap.bmPlanes || header.biBitCount != bitmap.bmBitsPixel)
        return fail(TX_ERROR_INVALID_FORMAT);
    if (bitmap.bmBits == nullptr)
        return fail(TX_ERROR_INVALID_FORMAT);
    return TX_OK;
}

// The section's colour table, asked for through a memory device context
// that holds the section for the moment.
TxResultCode readColorTable(HBITMAP bitmap, uint32_t count, std::vector<RGBQUAD>* pTable)
{
    HDC context = CreateCompatibleDC(nullptr);
    if (context == nullptr)
        return fail(TX_ERROR_GENERAL);
    HGDIOBJ previous = SelectObject(context, bitmap);
    if (previous == nullptr) {
        DeleteDC(context);
        return fail(TX_ERROR_GENERAL);
    }
    pTable->resize(count);
    UINT copied = GetDIBColorTable(context, 0, count, pTable->data());
    SelectObject(context, previous);
    DeleteDC(context);
    if (copied < count)
        return fail(TX_ERROR_GENERAL);
    return TX_OK;
}

TxResultCode fromSection(HBITMAP bitmap, TxImage** phImage)
{
    DIBSECTION section{};
    // The return value is the number of bytes written. It equals sizeof(BITMAP) for a
    // device-dependent bitmap and sizeof(DIBSECTION) for a DIB section. A device bitmap is still
    // checked first, so a malformed one reports invalid format rather than not supported.
    int described = GetObjectW(bitmap, sizeof section, &section);
    if (described == int(sizeof(BITMAP))) {
        TX_TRY(checkDescription(section.dsBm));
        // A device bitmap keeps its pixels with the device.
        return fail(TX_ERROR_NOT_SUPPORTED);
    }
    if (described != int(sizeof(DIBSECTION)))
        return fail(TX_ERROR_INVALID_FORMAT);
    TX_TRY(checkDescription(section.dsBm));
    TX_TRY(checkSectionHeader(section));

    // The header as a BMP reader sees it: header, masks, colour table.
    const BITMAPINFOHEADER& header = section.dsBmih;
    // The bytes are built in the order readSectionHeader reads them: the 40-byte header, then the
    // three masks when the compression is bit fields, then the colour table for 8 bits or fewer.
    std::vector<uint8_t> info(sizeof header);
    std::memcpy(info.data(), &header, sizeof header);
    if (header.biCompression == BI_BITFIELDS) {
        const auto* masks = reinterpret_cast<const uint8_t*>(section.dsBitfields);
        info.insert(info.end(), masks, masks + sizeof section.dsBitfields);
    }
    if (header.biBitCount <= 8) {
        // For example, at 4 bits the full table is 16 entries. A biClrUsed of 0 asks for all 16,
        // and a biClrUsed of 20 is rejected.
        uint32_t full = 1u << header.biBitCount;
        uint32_t count = header.biClrUsed == 0 ? full : header.biClrUsed;
        if (count > full)
            return fail(TX_ERROR_INVALID_FORMAT);
        std::vector<RGBQUAD> table;
        TX_TRY(readColorTable(bitmap, count, &table));
        const auto* bytes = reinterpret_cast<const uint8_t*>(table.data());
        info.insert(info.end(), bytes, bytes + table.size() * sizeof(RGBQUAD));
    }
    HTxStream headerStream = nullptr;
    TX_TRY(TxMemoryStreamCreateFromBuffer(info.data(), uint32_t(info.size()), &headerStream));
    tx::StreamPtr headerOwner(headerStream);

    // The data length is the number of rows times the section's row length. It is capped because
    // memory streams take a 32-bit size.
    uint64_t rowBytes = uint64_t(section.dsBm.bmWidthBytes);
    uint64_t dataBytes = rowBytes * uint64_t(section.dsBm.bmHeight);
    if (dataBytes > UINT32_MAX)
        return fail(TX_ERROR_NOT_SUPPORTED);
    BmpHeader parsed;
    // The section's row length is passed as the fixed row length, so sizePixelData takes the
    // stride from the section rather than from BMP padding rules.
    TX_TRY(readSectionHeader(headerStream, rowBytes, dataBytes, &parsed));

    HTxStream bits = nullptr;
    // The section's bits serve as the pixel data that createAndDecode reads. The two StreamPtr
    // owners release both streams on every return.
    TX_TRY(TxMemoryStreamCreateFromBuffer(section.dsBm.bmBits, uint32_t(dataBytes), &bits));
    tx::StreamPtr bitsOwner(bits);
    return createAndDecode(parsed, bits, phImage);
}

}  // namespace

extern "C" TxResultCode TxImageCreateFromHBitmap(HBITMAP hBitmap, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hBitmap);
    TX_CHECK_NULL(phImage);
    return guard([&] { return fromSection(hBitmap, phImage); });
}
