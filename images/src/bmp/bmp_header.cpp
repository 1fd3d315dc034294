// BMP headers: recognising the header kind, reading its fields, checking them
// against each other and against the bytes the stream still holds.
#include "bmp/bmp_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bmp/bmp_constants.h"
#include "bmp/codec_io.h"

namespace tx::bmp {

namespace {

// Run-length data cannot promise more than this many decoded bytes per byte
// of input, unless the picture is small anyway. A run of 255 pixels costs two
// bytes; end-of-line and delta escapes can leave more untouched, but a file
// that leaves nearly everything untouched is not worth a huge allocation.
constexpr uint64_t kRleMaxExpansion = 1024;
// 16 << 20 is 16,777,216 decoded bytes. Below this, the expansion limit is not applied.
constexpr uint64_t kRleSmallPictureBytes = uint64_t(16) << 20;

// An information header held as bytes, size field included; fields past its
// size read as absent.
struct RawHeader {
    // The array is sized for a V5 header, the longest kind whose fields are read. Offset 0 holds
    // the size field, so every offset counts from the header's start.
    uint8_t bytes[kV5HeaderSize]{};
    uint32_t size = 0;  // the header size as stored
    uint32_t held = 0;  // the bytes read into the array

    // A field counts as present only if it ends within both the stored size and the bytes read.
    // For a 40-byte header, holds(40, 12) is false, so no masks are taken from it. The offsets and
    // widths passed in are small constants, so the sum does not overflow.
    bool holds(uint32_t offset, uint32_t width) const { return offset + width <= std::min(size, held); }
    // Fields are assembled little-endian from the bytes, whatever the host byte order.
    uint16_t u16(uint32_t offset) const { return uint16_t(bytes[offset] | bytes[offset + 1] << 8); }
    uint32_t u32(uint32_t offset) const
    {
        return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
               uint32_t(bytes[offset + 3]) << 24;
    }
    int32_t i32(uint32_t offset) const { return int32_t(u32(offset)); }
};

// Sizes 40 and 56 both map to the information kind, and any size of 124 or more maps to V5. Sizes
// in none of the listed ranges are refused; for example, 38 returns false.
bool kindOf(uint32_t size, TxBmpHeaderKind* kind)
{
    if (size == kCoreHeaderSize)
        *kind = txbhkCore;
    else if (size == kInfoHeaderSize || size == kInfoAlphaHeaderSize)
        *kind = txbhkInfo;
    else if (size == kV4HeaderSize)
        *kind = txbhkV4;
    else if (size >= kV5HeaderSize)
        *kind = txbhkV5;
    else if ((size >= 16 && size <= 36) || (size >= 42 && size <= 52) || size == 60 || size == 64 ||
             (size >= 65 && size <= kOs2MaxHeaderSize))
        *kind = txbhkOs2;
    else
        return false;
    return true;
}

// The bytes of the header that carry fields; longer headers are skipped past.
uint32_t fieldBytes(TxBmpHeaderKind kind, uint32_t size)
{
    // OS/2 headers are read up to 64 bytes and V5 headers up to 124. For an OS/2 header stored as
    // 100 bytes, only 64 are read, and readFileHeader later seeks past the other 36.
    switch (kind) {
    case txbhkOs2:
        return std::min(size, kOs2FullHeaderSize);
    case txbhkV5:
        return kV5HeaderSize;
    default:
        return size;
    }
}

bool isInfoKind(TxBmpHeaderKind kind)
{
    return kind == txbhkInfo || kind == txbhkV4 || kind == txbhkV5;
}

// Offsets of the OS/2 2.x fields past the 40 bytes it shares with the
// information header.
constexpr uint32_t kOs2Units = 40;
constexpr uint32_t kOs2Recording = 44;
constexpr uint32_t kOs2Rendering = 46;
constexpr uint32_t kOs2Size1 = 48;
constexpr uint32_t kOs2Size2 = 52;
constexpr uint32_t kOs2ColorEncoding = 56;
constexpr uint32_t kOs2ErrorDiffusion = 1;
constexpr uint32_t kOs2MaxRendering = 3;
constexpr uint32_t kOs2MaxDiffusionDamping = 100;

// Offsets inside information, V4 and V5 headers.
constexpr uint32_t kMasksOffset = 40;
constexpr uint32_t kColorSpaceOffset = 56;
constexpr uint32_t kEndpointsOffset = 60;
constexpr uint32_t kGammaOffset = 96;
constexpr uint32_t kIntentOffset = 108;
constexpr uint32_t kBitFieldMaskBytes = 12;

// Reads the fields of every kind but the old bitmap into info.
void readFields(const RawHeader& raw, TxBmpHeaderKind kind, TxBmpInfo& info)
{
    info.HeaderKind = kind;
    info.HeaderSize = raw.size;
    info.BottomUp = 1;
    // The core header has signed 16-bit width and height at offsets 4 and 6, planes at 8 and the
    // bit count at 10, and nothing after.
    if (kind == txbhkCore) {
        int16_t width = int16_t(raw.u16(4));
        int16_t height = int16_t(raw.u16(6));
        info.Width = width;
        info.Height = height;
        info.BitsPerPixel = raw.u16(10);
        return;
    }
    // Offsets 4 to 15 are always held, because every other kind that reaches here has at least 16
    // bytes. The fields that follow are set only when held; otherwise info keeps the values it
    // already had.
    info.Width = raw.i32(4);
    info.Height = raw.i32(8);
    info.BitsPerPixel = raw.u16(14);
    if (raw.holds(16, 4))
        info.Compression = raw.u32(16);
    if (raw.holds(20, 4))
        info.ImageSize = raw.u32(20);
    if (raw.holds(24, 4))
        info.XPelsPerMeter = raw.i32(24);
    if (raw.holds(28, 4))
        info.YPelsPerMeter = raw.i32(28);
    if (raw.holds(32, 4))
        info.ColorsUsed = raw.u32(32);
    if (raw.holds(36, 4))
        info.ColorsImportant = raw.u32(36);
    if (kind == txbhkOs2) {
        if (raw.holds(kOs2Units, 2))
            info.Units = raw.u16(kOs2Units);
        if (raw.holds(kOs2Rendering, 2))
            info.HalftoningAlgorithm = raw.u16(kOs2Rendering);
        if (raw.holds(kOs2Size1, 4))
            info.HalftoningSize1 = raw.u32(kOs2Size1);
        if (raw.holds(kOs2Size2, 4))
            info.HalftoningSize2 = raw.u32(kOs2Size2);
        return;
    }
    // The masks come from the header only for 56-byte, V4 and V5 headers. A 40-byte header's masks
    // are read after it by readFileHeader.
    if (raw.holds(kMasksOffset, 12)) {
        info.RedMask = raw.u32(kMasksOffset);
        info.GreenMask = raw.u32(kMasksOffset + 4);
        info.BlueMask = raw.u32(kMasksOffset + 8);
    }
    if (raw.holds(kMasksOffset + 12, 4))
        info.AlphaMask = raw.u32(kMasksOffset + 12);
    // The endpoints are taken together with the gamma values, and only when the gamma values are
    // held, which means V4 and V5 headers.
    if (raw.holds(kGammaOffset, 12)) {
        for (int i = 0; i < 9; ++i)
            info.Endpoints[i] = raw.i32(kEndpointsOffset + 4 * i);
        info.GammaRed = raw.u32(kGammaOffset);
        info.GammaGreen = raw.u32(kGammaOffset + 4);
        info.GammaBlue = raw.u32(kGammaOffset + 8);
    }
    // Intent and the profile fields need 120 bytes, so only V5 headers supply them.
    if (raw.holds(kIntentOffset, 12)) {
        info.Intent = raw.u32(kIntentOffset);
        info.ProfileData = raw.u32(kIntentOffset + 4);
        info.ProfileSize = raw.u32(kIntentOffset + 8);
    }
}

// Each field is checked only when the header holds it. Units, recording and colour encoding must
// be 0, and rendering must be at most 3. Error diffusion allows a damping of at most 100, and the
// higher renderings need both sizes to fit within the picture.
TxResultCode checkOs2Fields(const RawHeader& raw, const BmpHeader& header)
{
    const TxBmpInfo& info = header.info;
    if (raw.holds(kOs2Units, 2) && info.Units != 0)
        return fail(TX_ERROR_INVALID_FORMAT);
    if (raw.holds(kOs2Recording, 2) && raw.u16(kOs2Recording) != 0)
        return fail(TX_ERROR_INVALID_FORMAT);
    if (raw.holds(kOs2Rendering, 2)) {
        uint32_t rendering = info.HalftoningAlgorithm;
        if (rendering > kOs2MaxRendering)
            return fail(TX_ERROR_INVALID_FORMAT);
        if (rendering == kOs2ErrorDiffusion && info.HalftoningSize1 > kOs2MaxDiffusionDamping)
            return fail(TX_ERROR_INVALID_FORMAT);
        if (rendering > kOs2ErrorDiffusion &&
            (info.HalftoningSize1 > header.width || info.HalftoningSize2 > header.height))
            return fail(TX_ERROR_INVALID_FORMAT);
    }
    if (raw.holds(kOs2ColorEncoding, 4) && raw.u32(kOs2ColorEncoding) != 0)
        return fail(TX_ERROR_INVALID_FORMAT);
    return TX_OK;
}

TxResultCode checkColorSpace(const RawHeader& raw, TxBmpHeaderKind kind, TxBmpInfo& info)
{
    if (kind != txbhkV4 && kind != txbhkV5)
        return TX_OK;
    // Offset 56 is always held here, since V4 and V5 headers read at least 108 bytes.
    switch (raw.u32(kColorSpaceOffset)) {
    case kColorSpaceCalibrated:
        info.ColorSpaceKind = txbcskCalibrated;
        break;
    case kColorSpaceSrgb:
        info.ColorSpaceKind = txbcskSrgb;
        break;
    case kColorSpaceWindows:
        info.ColorSpaceKind = txbcskWindows;
        break;
    case kColorSpaceLinked:
        // Linked and embedded profiles are accepted only in V5 headers; a V4 header naming one is
        // refused.
        if (kind != txbhkV5)
            return fail(TX_ERROR_INVALID_FORMAT);
        info.ColorSpaceKind = txbcskLinkedProfile;
        break;
    case kColorSpaceEmbedded:
        if (kind != txbhkV5)
            return fail(TX_ERROR_INVALID_FORMAT);
        info.ColorSpaceKind = txbcskEmbeddedProfile;
        break;
    default:
        return fail(TX_ERROR_INVALID_FORMAT);
    }
    if (kind == txbhkV5) {
        // For V5 headers, the stored intent must be exactly one of 1, 2, 4 or 8.
        uint32_t intent = info.Intent;
        if (intent != 1 && intent != 2 && intent != 4 && intent != 8)
            return fail(TX_ERROR_INVALID_FORMAT);
    }
    return TX_OK;
}

// Which bit counts and compressions go together for which header kind.
TxResultCode chooseCoding(TxBmpHeaderKind kind, int bits, uint32_t compression, Coding* coding)
{
    // Uncompressed data allows 1, 4 and 8 bits for every kind, 24 bits for all but OS/2 and old
    // bitmaps, and 16 or 32 bits only for the information kinds. So a core header at 16 bits falls
    // through to invalid format. Compression value 3 means masked rows for 16- and 32-bit
    // information kinds, and value 4 means RLE24 for 24-bit OS/2.
    bool lowBits = bits == 1 || bits == 4 || bits == 8;
    switch (compression) {
    case kCompressionNone:
        if (lowBits || (bits == 24 && kind != txbhkOs2 && kind != txbhkOldBitmap) ||
            ((bits == 16 || bits == 32) && isInfoKind(kind))) {
            *coding = Coding::Rows;
            return TX_OK;
        }
        break;
    case kCompressionRle8:
        if (bits == 8) {
            *coding = Coding::Rle8;
            return TX_OK;
        }
        break;
    case kCompressionRle4:
        if (bits == 4) {
            *coding = Coding::Rle4;
            return TX_OK;
        }
        break;
    case kCompressionBitFields:
        if (kind == txbhkOs2 && bits == 1)
            return fail(TX_ERROR_NOT_IMPLEMENTED);  // Huffman 1D
        if (isInfoKind(kind) && (bits == 16 || bits == 32)) {
            *coding = Coding::Rows;
            return TX_OK;
        }
        break;
    case kCompressionJpeg:
        if (kind != txbhkOs2)
            return fail(TX_ERROR_NOT_IMPLEMENTED);  // embedded JPEG
        if (bits == 24) {
            *coding = Coding::Rle24;
            return TX_OK;
        }
        break;
    case kCompressionPng:
        return fail(TX_ERROR_NOT_IMPLEMENTED);
    default:
        break;
    }
    return fail(TX_ERROR_INVALID_FORMAT);
}

// Sizes of the pixel data, checked against the bytes available for them
// before anything is allocated. fixedRowBytes is the row length of data whose
// rows are laid out by another record (old bitmaps, DIB sections), else 0.
TxResultCode sizePixelData(BmpHeader& header, uint64_t available, uint64_t fixedRowBytes)
{
    uint64_t width = header.width;
    uint64_t height = header.height;
    uint64_t tightRow = codec::rowBytes(width, uint64_t(header.bits));
    uint64_t decodedBytes = tightRow * height;
    // Compressed data must state its size, which is then clipped to the bytes available. For
    // example, 8 bits at 8192 × 8192 decodes to 67,108,864 bytes, above the small-picture limit,
    // so an ImageSize below 65,536 bytes is refused.
    if (header.coding != Coding::Rows) {
        if (header.info.ImageSize == 0)
            return fail(TX_ERROR_INVALID_FORMAT);
        header.dataBytes = std::min<uint64_t>(header.info.ImageSize, available);
        if (decodedBytes > kRleSmallPictureBytes && decodedBytes / kRleMaxExpansion > header.dataBytes)
            return fail(TX_ERROR_INVALID_FORMAT);
        return TX_OK;
    }
    uint64_t imageSize = header.info.ImageSize;
    if (fixedRowBytes != 0) {
        // A fixed row length must cover a tight row. A non-zero ImageSize must then equal exactly
        // height times that row length.
        if (fixedRowBytes < tightRow || (imageSize != 0 && imageSize != height * fixedRowBytes))
            return fail(TX_ERROR_INVALID_FORMAT);
        header.rowStride = fixedRowBytes;
    } else {
        // Rows are padded to 4 bytes. For example, 3 pixels at 24 bits gives (72 + 31) / 32 * 4 =
        // 12 bytes. A smaller non-zero ImageSize is accepted only if it equals tight rows times
        // height.
        uint64_t paddedRow = (width * uint64_t(header.bits) + 31) / 32 * 4;
        header.rowStride = paddedRow;
        if (imageSize != 0 && imageSize < paddedRow * height) {
            // Rows stored without padding are still accepted.
            if (imageSize != tightRow * height)
                return fail(TX_ERROR_INVALID_FORMAT);
            header.rowStride = tightRow;
        }
    }
    // The stride is stored in RowBytes, clamped so that it fits in 32 bits.
    header.info.RowBytes = uint32_t(std::min<uint64_t>(header.rowStride, UINT32_MAX));
    // The last row needs no padding after it.
    header.dataBytes = height == 0 || width == 0 ? 0 : (height - 1) * header.rowStride + tightRow;
    if (header.dataBytes > available)
        return fail(TX_ERROR_END_OF_STREAM);
    return TX_OK;
}

// Below 16 bits, ColorsUsed may be at most 2^bits, and 0 means the full table; for example, 8 bits
// with 0 gives 256 entries. At 16 bits and more, ColorsUsed only counts entries to skip and may be
// at most 256. ColorsImportant may not exceed the entries in use.
TxResultCode checkColorCounts(BmpHeader& header)
{
    TxBmpInfo& info = header.info;
    if (header.bits < 16) {
        // The bit count was already accepted by chooseCoding, so the shift here is 1, 4 or 8.
        uint32_t full = 1u << header.bits;
        if (info.ColorsUsed > full)
            return fail(TX_ERROR_INVALID_FORMAT);
        header.paletteLength = info.ColorsUsed == 0 ? full : info.ColorsUsed;
    } else if (info.ColorsUsed > kMaxUnusedColors) {
        return fail(TX_ERROR_INVALID_FORMAT);
    }
    uint32_t used = header.bits < 16 ? header.paletteLength : info.ColorsUsed;
    if (info.ColorsImportant > used)
        return fail(TX_ERROR_INVALID_FORMAT);
    return TX_OK;
}

// Masks matter only at 16 and 32 bits. They come from the header for bit fields, and otherwise
// default to 5-5-5 or 8-8-8 without alpha. checkMasks then checks them against the bit count.
TxResultCode chooseMasks(BmpHeader& header)
{
    if (header.bits != 16 && header.bits != 32)
        return TX_OK;
    const TxBmpInfo& info = header.info;
    if (info.Compression == kCompressionBitFields)
        header.masks = Masks::of(info.RedMask, info.GreenMask, info.BlueMask, info.AlphaMask);
    else if (header.bits == 16)
        header.masks = Masks::of(kMask555[0], kMask555[1], kMask555[2], 0);
    else
        header.masks = Masks::of(kMask888[0], kMask888[1], kMask888[2], 0);
    return checkMasks(header.masks, header.bits);
}

TxResultCode choosePixelFormat(BmpHeader& header)
{
    // Every caller runs checkLayout first, so only bit counts that chooseCoding accepted reach
    // this switch.
    switch (header.bits) {
    case 1:
        header.pixelFormat = txpfRgbIndexed1;
        return TX_OK;
    case 4:
        header.pixelFormat = txpfRgbIndexed4;
        return TX_OK;
    case 8:
        header.pixelFormat = txpfRgbIndexed8;
        return TX_OK;
    case 24:
        header.pixelFormat = txpfRgb;
        return TX_OK;
    case 16:
    case 32:
        return pixelFormatForMasks(header.masks, false, &header.pixelFormat);
    default:
        return fail(TX_ERROR_INVALID_ARGUMENT);
    }
}

// Reads count colour entries of entryBytes each (blue, green, red[, reserved])
// into the header's palette as red, green, blue.
TxResultCode readPalette(HTxStreamReader reader, uint32_t count, uint32_t entryBytes, BmpHeader& header, bool keep)
{
    // All entries are read even when keep is false, so the reader always ends past the table. Each
    // entry is stored blue first and comes out as red, green, blue.
    std::vector<uint8_t> entries(size_t(count) * entryBytes);
    if (!entries.empty())
        TX_TRY(TxStreamReaderRead(reader, entries.data(), uint32_t(entries.size())));
    if (!keep)
        return TX_OK;
    header.palette.resize(size_t(count) * 3);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = &entries[size_t(i) * entryBytes];
        header.palette[3 * i] = entry[2];
        header.palette[3 * i + 1] = entry[1];
        header.palette[3 * i + 2] = entry[0];
    }
    return TX_OK;
}

// Width, height and row order, the plane count, and the coding: the checks
// shared by files and sections once the fields are in header.info.
TxResultCode checkLayout(BmpHeader& header, TxBmpHeaderKind kind, uint32_t planes)
{
    TxBmpInfo& info = header.info;
    // OS/2 headers may not be negative in either dimension and have no top-down form. Other kinds
    // read a negative height as top-down: a Height of -100 gives height 100, bottomUp false and
    // info.Height 100. INT32_MIN is refused because its negation overflows.
    if (kind == txbhkOs2) {
        if (info.Width < 0 || info.Height < 0)
            return fail(TX_ERROR_INVALID_FORMAT);  // beyond any picture a file can hold
        header.width = uint32_t(info.Width);
        header.height = uint32_t(info.Height);
    } else {
        if (info.Width < 0 || info.Height == INT32_MIN)
            return fail(TX_ERROR_INVALID_FORMAT);
        header.width = uint32_t(info.Width);
        header.bottomUp = info.Height >= 0;
        header.height = uint32_t(info.Height < 0 ? -info.Height : info.Height);
    }
    info.BottomUp = header.bottomUp ? 1 : 0;
    info.Height = int32_t(header.height);
    if (planes != 1)
        return fail(TX_ERROR_INVALID_FORMAT);
    header.bits = info.BitsPerPixel;
    return chooseCoding(kind, header.bits, info.Compression, &header.coding);
}

TxResultCode finishHeader(BmpHeader& header)
{
    header.horzResolution = pixelsPerInch(header.info.XPelsPerMeter);
    header.vertResolution = pixelsPerInch(header.info.YPelsPerMeter);
    return TX_OK;
}

}  // namespace

// For example, 2835 pixels per metre gives trunc(2835 × 2.54 + 0.5) / 100 = 72.01. Negative values
// give 0.
float pixelsPerInch(int32_t pixelsPerMetre)
{
    double perMetre = pixelsPerMetre < 0 ? 0.0 : double(pixelsPerMetre);
    return float(std::trunc(perMetre * kCentimetresPerInch + 0.5) / 100.0);
}

// For example, 72 pixels per inch gives trunc(7200 / 2.54 + 0.5) = 2835. NaN, negative results and
// anything above 2^31 give 0, and results from 2^31 − 1 up to 2^31 give INT32_MAX.
int32_t pixelsPerMetre(float pixelsPerInch)
{
    double perMetre = std::trunc(double(pixelsPerInch) * 100.0 / kCentimetresPerInch + 0.5);
    if (!(perMetre >= 0.0) || perMetre > 2147483648.0)
        return 0;
    return perMetre >= 2147483647.0 ? INT32_MAX : int32_t(perMetre);
}

TxResultCode readFileHeader(HTxStream stream, BmpHeader* pHeader)
{
    BmpHeader& header = *pHeader;
    TxBmpInfo& info = header.info;
    int64_t start = 0;
    // Offsets such as DataOffset are relative to this start, so a BMP embedded partway through a
    // stream is read correctly.
    TX_TRY(TxStreamGetPosition(stream, &start));
    HTxStreamReader rawReader = nullptr;
    TX_TRY(TxStreamReaderCreate(stream, 0, txboLittleEndian, &rawReader));
    tx::StreamReaderPtr reader(rawReader);

    uint16_t type = 0;
    TX_TRY(TxStreamReaderReadUInt16(rawReader, &type));
    // A type word of 0 marks the old bitmap. Its 3-byte palette entries follow the fields at once,
    // and its stored row length becomes the fixed stride, which must cover at least a tight row.
    if (type == 0) {
        uint16_t width = 0, height = 0, rowBytes = 0;
        uint8_t planes = 0, bits = 0;
        TX_TRY(TxStreamReaderReadUInt16(rawReader, &width));
        TX_TRY(TxStreamReaderReadUInt16(rawReader, &height));
        TX_TRY(TxStreamReaderReadUInt16(rawReader, &rowBytes));
        TX_TRY(TxStreamReaderReadByte(rawReader, &planes));
        TX_TRY(TxStreamReaderReadByte(rawReader, &bits));
        info.HeaderKind = txbhkOldBitmap;
        info.HeaderSize = kOldHeaderSize;
        info.Width = width;
        info.Height = height;
        info.RowBytes = rowBytes;
        info.BitsPerPixel = bits;
        TX_TRY(checkLayout(header, txbhkOldBitmap, planes));
        TX_TRY(checkColorCounts(header));
        TX_TRY(choosePixelFormat(header));
        TX_TRY(readPalette(rawReader, header.paletteLength, 3, header, true));
        // The old kind has no data offset: its rows follow the palette.
        TX_TRY(TxStreamGetPosition(stream, &header.dataPosition));
        info.DataOffset = uint32_t(header.dataPosition - start);
        uint64_t available = 0;
        TX_TRY(codec::bytesAfter(stream, header.dataPosition, &available));
        if (rowBytes < codec::rowBytes(header.width, uint64_t(header.bits)))
            return fail(TX_ERROR_INVALID_FORMAT);
        TX_TRY(sizePixelData(header, available, rowBytes));
        return finishHeader(header);
    }
    if (type != kFileType)
        return fail(TX_ERROR_INVALID_FORMAT);

    RawHeader raw;
    TX_TRY(TxStreamReaderReadUInt32(rawReader, &info.FileSize));
    TX_TRY(TxStreamReaderReadUInt16(rawReader, &info.Reserved1));
    TX_TRY(TxStreamReaderReadUInt16(rawReader, &info.Reserved2));
    TX_TRY(TxStreamReaderReadUInt32(rawReader, &info.DataOffset));
    // The size field is read first to pick the kind. After the remaining held bytes are read, the
    // size is copied back into bytes 0 to 3, so field offsets count from the header's start.
    TX_TRY(TxStreamReaderReadUInt32(rawReader, &raw.size));
    TxBmpHeaderKind kind;
    if (!kindOf(raw.size, &kind))
        return fail(TX_ERROR_INVALID_FORMAT);
    raw.held = fieldBytes(kind, raw.size);
    TX_TRY(TxStreamReaderRead(rawReader, raw.bytes + 4, raw.held - 4));
    std::memcpy(raw.bytes, &raw.size, 4);
    readFields(raw, kind, info);

    // The plane count sits at offset 8 in a core header and at offset 12 in the others.
    uint16_t planes = kind == txbhkCore ? raw.u16(8) : raw.u16(12);
    TX_TRY(checkLayout(header, kind, planes));
    // The pixel data size is checked against the bytes after the data offset before the colour
    // counts or the palette are looked at.
    header.dataPosition = start + int64_t(info.DataOffset);
    uint64_t available = 0;
    TX_TRY(codec::bytesAfter(stream, header.dataPosition, &available));
    TX_TRY(sizePixelData(header, available, 0));
    TX_TRY(checkColorCounts(header));
    if (kind == txbhkOs2) {
        TX_TRY(checkOs2Fields(raw, header));
        // The reserved words are the hot spot of an OS/2 pointer or icon.
        uint32_t x = info.Reserved1;
        uint32_t y = info.Reserved2;
        if (x >= header.width || y >= header.height)
            return fail(TX_ERROR_INVALID_FORMAT);
    }
    // Only a 40-byte header with bit fields has three masks after it. The palette then starts at
    // start + 14 + 40 + 12 = start + 66.
    bool masksFollow = raw.size == kInfoHeaderSize && info.Compression == kCompressionBitFields;
    int64_t palettePosition = start + kFileHeaderSize + int64_t(raw.size);
    // The reader moves to the end of the held bytes. For an OS/2 header stored as 100 bytes, that
    // is start + 78, while the palette is at start + 114.
    TX_TRY(TxStreamReaderSetPosition(rawReader, start + kFileHeaderSize + raw.held));
    if (masksFollow) {
        TX_TRY(TxStreamReaderReadUInt32(rawReader, &info.RedMask));
        TX_TRY(TxStreamReaderReadUInt32(rawReader, &info.GreenMask));
        TX_TRY(TxStreamReaderReadUInt32(rawReader, &info.BlueMask));
        palettePosition += kBitFieldMaskBytes;
    }
    TX_TRY(chooseMasks(header));
    TX_TRY(checkColorSpace(raw, kind, info));
    TX_TRY(choosePixelFormat(header));

    // Skip what a longer header holds beyond the fields read.
    TX_TRY(TxStreamReaderSetPosition(rawReader, palettePosition));
    uint32_t entryBytes = kind == txbhkCore ? 3 : 4;
    bool indexed = header.bits < 16;
    // At 16 bits and more, ColorsUsed entries are read and discarded.
    uint32_t entries = indexed ? header.paletteLength : info.ColorsUsed;
    TX_TRY(readPalette(rawReader, entries, entryBytes, header, indexed));
    return finishHeader(header);
}

// This reads the bytes fromSection builds: a 40-byte header only, masks when the compression is
// bit fields, then 4-byte palette entries. Row length and data size come from the section itself,
// and there is no data offset, because the pixels arrive in a separate stream.
TxResultCode readSectionHeader(HTxStream headerStream, uint64_t rowBytes, uint64_t dataBytes, BmpHeader* pHeader)
{
    BmpHeader& header = *pHeader;
    TxBmpInfo& info = header.info;
    HTxStreamReader rawReader = nullptr;
    TX_TRY(TxStreamReaderCreate(headerStream, 0, txboLittleEndian, &rawReader));
    tx::StreamReaderPtr reader(rawReader);

    RawHeader raw;
    TX_TRY(TxStreamReaderReadUInt32(rawReader, &raw.size));
    if (raw.size != kInfoHeaderSize)
        return fail(TX_ERROR_INVALID_FORMAT);
    raw.held = kInfoHeaderSize;
    TX_TRY(TxStreamReaderRead(rawReader, raw.bytes + 4, raw.held - 4));
    std::memcpy(raw.bytes, &raw.size, 4);
    readFields(raw, txbhkInfo, info);
    TX_TRY(checkLayout(header, txbhkInfo, raw.u16(12)));
    TX_TRY(sizePixelData(header, dataBytes, rowBytes));
    TX_TRY(checkColorCounts(header));
    if (info.Compression == kCompressionBitFields) {
        TX_TRY(TxStreamReaderReadUInt32(rawReader, &info.RedMask));
        TX_TRY(TxStreamReaderReadUInt32(rawReader, &info.GreenMask));
        TX_TRY(TxStreamReaderReadUInt32(rawReader, &info.BlueMask));
    }
    TX_TRY(chooseMasks(header));
    TX_TRY(choosePixelFormat(header));
    if (header.bits < 16)
        TX_TRY(readPalette(rawReader, header.paletteLength, 4, header, true));
    return finishHeader(header);
}

}  // namespace tx::bmp
