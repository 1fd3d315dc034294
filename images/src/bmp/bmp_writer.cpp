// Writing BMP headers, palettes and rows.
#include "bmp/bmp_writer.h"

#include <bit>
#include <cstring>

#include "bmp/bmp_constants.h"
#include "bmp/bmp_header.h"

namespace tx::bmp {

namespace {

// Together with kGammaWords, these are the twelve words written as zeros after the colour-space
// word. With the three masks, the alpha mask and the colour-space word they take the header past
// its first 40 bytes to 40 + 12 + 4 + 4 + 48 = 108.
constexpr uint32_t kCieEndpointWords = 9;
constexpr uint32_t kGammaWords = 3;
// Alpha that is inverted on the way out is stored as kOpaque minus alpha, so 200 becomes 55.
constexpr uint8_t kOpaque = 255;

// This size is the header's first word, and bitmapInfoBytes also uses it, so the data offset and
// the written header agree.
uint32_t headerSize(const PreparedImage& prepared)
{
    return prepared.type->v4Header ? kV4HeaderSize : kInfoHeaderSize;
}

// Masks after a 40-byte header are 12 bytes outside the header size, while a 108-byte header holds
// them as its own fields.
bool masksFollowHeader(const PreparedImage& prepared)
{
    return prepared.type->bitFields && !prepared.type->v4Header;
}

// Where an 8-bit channel goes in a 16- or 32-bit pixel: its high bits,
// shifted into the mask's run.
struct Field {
    // The default of 8 makes put return 0, so a zero mask (no alpha) adds nothing to the pixel.
    uint32_t drop = 8;  // low bits that do not fit
    uint32_t shift = 0;

    explicit Field(uint32_t mask)
    {
        if (mask != 0) {
            // For mask 0xF800, 5 bits start at bit 11, giving drop 3 and shift 11, so 200 becomes
            // (200 >> 3) << 11 = 25 << 11; for mask 0x00FF0000, drop is 0 and shift is 16.
            drop = 8 - uint32_t(std::popcount(mask));
            shift = uint32_t(std::countr_zero(mask));
        }
    }
    uint32_t put(uint8_t value) const { return drop >= 8 ? 0 : (uint32_t(value) >> drop) << shift; }
};

// Fills the first rowBytes() of dst from one source row of the prepared image and leaves any
// padding bytes untouched.
void packRow(const PreparedImage& prepared, const uint8_t* src, bool invertAlpha, uint8_t* dst)
{
    const SaveType& type = *prepared.type;
    uint32_t width = prepared.width;
    if (type.bits <= 8) {
        // Indexed and 1-bit rows are copied as they are, with the bits past the last pixel
        // cleared.
        codec::copyPixelRow(src, width, uint64_t(type.bits), dst);
        return;
    }
    // Swaps the first and third byte of each pixel, so the red, green, blue order that the mask
    // path also reads is stored as blue, green, red.
    if (type.bits == 24) {
        for (uint32_t x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
        return;
    }
    const Field red(type.masks[0]), green(type.masks[1]), blue(type.masks[2]), alphaField(type.masks[3]);
    // The source pixel stride follows the type: 4 bytes when it has an alpha mask, otherwise 3, so
    // the type's pixel format must match.
    int channels = type.masks[3] != 0 ? 4 : 3;
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* pixel = src + size_t(x) * channels;
        uint32_t value = red.put(pixel[0]) | green.put(pixel[1]) | blue.put(pixel[2]);
        if (channels == 4) {
            // Alpha is kept as a transparency: stored files depend on it.
            uint8_t alpha = invertAlpha ? uint8_t(kOpaque - pixel[3]) : pixel[3];
            value |= alphaField.put(alpha);
        }
        // Pixels are stored low byte first, so 0x1234 is written as 0x34, 0x12.
        if (type.bits == 16) {
            dst[2 * x] = uint8_t(value);
            dst[2 * x + 1] = uint8_t(value >> 8);
        } else {
            for (int b = 0; b < 4; ++b)
                dst[4 * x + b] = uint8_t(value >> (8 * b));
        }
    }
}

}  // namespace

// The type is looked up before the image is touched. Width, height, resolutions and palette are
// read from the image that will actually be written, converted or not.
TxResultCode prepareImage(const TxImage* image, int32_t typeNumber, bool invertAlpha, PreparedImage* pPrepared)
{
    PreparedImage& prepared = *pPrepared;
    TX_TRY(findSaveType(typeNumber, &prepared.type));
    TxPixelFormat format = 0;
    TX_TRY(TxImageGetPixelFormat(image, &format));
    prepared.pixels = image;
    // The source is left untouched; the converted copy is owned by prepared, so pixels stays valid
    // for as long as prepared lives.
    if (format != prepared.type->pixelFormat) {
        TxImage* converted = nullptr;
        TX_TRY(TxImageCreateFromImage(prepared.type->pixelFormat, 0, image, &converted));
        prepared.converted.reset(converted);
        prepared.pixels = converted;
    }
    TX_TRY(TxImageGetWidth(prepared.pixels, &prepared.width));
    TX_TRY(TxImageGetHeight(prepared.pixels, &prepared.height));
    TX_TRY(TxImageGetHorzResolution(prepared.pixels, &prepared.horzResolution));
    TX_TRY(TxImageGetVertResolution(prepared.pixels, &prepared.vertResolution));

    // Types above 8 bits carry no palette, so paletteLength stays 0, the colour-count word is 0
    // and no palette bytes are written.
    if (prepared.type->bits > 8)
        return TX_OK;
    int32_t length = 0;
    void* palette = nullptr;
    TX_TRY(TxImageGetPaletteLength(prepared.pixels, &length));
    TX_TRY(TxImageGetPalette(prepared.pixels, &palette));
    // Source entries are read as red, green, blue (and alpha) and stored reversed. For example,
    // (10, 20, 30, 200) with invertAlpha becomes 30, 20, 10, 55.
    int entryBytes = prepared.type->paletteAlpha ? 4 : 3;
    const auto* entries = static_cast<const uint8_t*>(palette);
    prepared.paletteLength = uint32_t(length);
    // The zero fill leaves the fourth byte 0 for types without palette alpha; a length of 0 gives
    // an empty palette.
    prepared.paletteQuads.assign(size_t(length) * 4, 0);
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t* entry = entries + size_t(i) * entryBytes;
        uint8_t* quad = &prepared.paletteQuads[size_t(i) * 4];
        quad[0] = entry[2];
        quad[1] = entry[1];
        quad[2] = entry[0];
        if (prepared.type->paletteAlpha)
            quad[3] = invertAlpha ? uint8_t(kOpaque - entry[3]) : entry[3];
    }
    return TX_OK;
}

// This must equal the bytes writeBitmapInfo writes, because writeBmpFile derives the data offset
// from it. For example, a 40-byte header with 256 entries gives 40 + 1024 = 1064, and 16-bit bit
// fields with a 40-byte header give 40 + 12 = 52.
uint32_t bitmapInfoBytes(const PreparedImage& prepared)
{
    return headerSize(prepared) + (masksFollowHeader(prepared) ? 12 : 0) + 4 * prepared.paletteLength;
}

TxResultCode writeBitmapInfo(HTxStreamWriter writer, const PreparedImage& prepared, bool bottomUp)
{
    const SaveType& type = *prepared.type;
    // A negative height marks rows stored top row first.
    int32_t height = bottomUp ? int32_t(prepared.height) : -int32_t(prepared.height);
    TX_TRY(TxStreamWriterWriteUInt32(writer, headerSize(prepared)));
    TX_TRY(TxStreamWriterWriteInt32(writer, int32_t(prepared.width)));
    TX_TRY(TxStreamWriterWriteInt32(writer, height));
    TX_TRY(TxStreamWriterWriteUInt16(writer, 1));
    TX_TRY(TxStreamWriterWriteUInt16(writer, uint16_t(type.bits)));
    TX_TRY(TxStreamWriterWriteUInt32(writer, type.bitFields ? kCompressionBitFields : kCompressionNone));
    TX_TRY(TxStreamWriterWriteUInt32(writer, 0));
    TX_TRY(TxStreamWriterWriteInt32(writer, pixelsPerMetre(prepared.horzResolution)));
    TX_TRY(TxStreamWriterWriteInt32(writer, pixelsPerMetre(prepared.vertResolution)));
    TX_TRY(TxStreamWriterWriteUInt32(writer, prepared.paletteLength));
    TX_TRY(TxStreamWriterWriteUInt32(writer, 0));
    // The three colour masks are written for both header sizes: after a 40-byte header, or as the
    // start of the 108-byte header's extra fields.
    if (type.bitFields) {
        for (int i = 0; i < 3; ++i)
            TX_TRY(TxStreamWriterWriteUInt32(writer, type.masks[i]));
    }
    if (type.v4Header) {
        TX_TRY(TxStreamWriterWriteUInt32(writer, type.masks[3]));
        TX_TRY(TxStreamWriterWriteUInt32(writer, kColorSpaceWindows));
        for (uint32_t i = 0; i < kCieEndpointWords + kGammaWords; ++i)
            TX_TRY(TxStreamWriterWriteUInt32(writer, 0));
    }
    if (!prepared.paletteQuads.empty())
        TX_TRY(TxStreamWriterWrite(writer, prepared.paletteQuads.data(), uint32_t(prepared.paletteQuads.size())));
    return TX_OK;
}

// One zeroed buffer of paddedRowBytes() is reused for every row, and packRow writes only
// rowBytes(), so the padding always stays zero. The first sink failure stops the loop and is
// returned.
TxResultCode packRows(const PreparedImage& prepared, bool bottomUp, bool invertAlpha, const RowSink& sink)
{
    void* pixels = nullptr;
    uint32_t stride = 0;
    TX_TRY(TxImageGetPixels(prepared.pixels, &pixels));
    TX_TRY(TxImageGetStride(prepared.pixels, &stride));
    std::vector<uint8_t> row(size_t(prepared.paddedRowBytes()), 0);
    for (uint32_t i = 0; i < prepared.height; ++i) {
        // For bottomUp with height 3, stored row 0 is image row 2.
        uint32_t y = bottomUp ? prepared.height - 1 - i : i;
        // The row offset is computed in 64 bits, so y × stride cannot wrap.
        packRow(prepared, static_cast<const uint8_t*>(pixels) + uint64_t(y) * stride, invertAlpha, row.data());
        TX_TRY(sink(i, row.data()));
    }
    return TX_OK;
}

// canSave runs against the File target first, so types for raw DIB data and images that do not fit
// are refused before any conversion.
TxResultCode prepareForSaving(const TxImage* image, const TxBmpSaveOptions& options, PreparedImage* pPrepared)
{
    int32_t fits = 0;
    TX_TRY(canSave(image, options, SaveTarget::File, &fits));
    if (!fits)
        return fail(TX_ERROR_INVALID_ARGUMENT);
    TX_TRY(prepareImage(image, options.Type, true, pPrepared));
    return TX_OK;
}

TxResultCode writeBmpFile(const TxImage* image, const TxBmpSaveOptions& options, HTxStream stream)
{
    PreparedImage prepared;
    TX_TRY(prepareForSaving(image, options, &prepared));
    bool bottomUp = options.BottomUp != 0;

    // Sizes are computed in 64 bits because the file header holds them in 32 bits; a file that
    // would be larger is refused before anything is written.
    uint64_t dataOffset = kFileHeaderSize + bitmapInfoBytes(prepared);
    uint64_t fileSize = dataOffset + prepared.paddedRowBytes() * prepared.height;
    if (fileSize > UINT32_MAX)
        return fail(TX_ERROR_NOT_SUPPORTED);

    HTxStreamWriter rawWriter = nullptr;
    TX_TRY(TxStreamWriterCreate(stream, 0, txboLittleEndian, &rawWriter));
    tx::StreamWriterPtr writer(rawWriter);
    // File type, size, two reserved zeros and data offset make up 14 bytes.
    TX_TRY(TxStreamWriterWriteUInt16(rawWriter, kFileType));
    TX_TRY(TxStreamWriterWriteUInt32(rawWriter, uint32_t(fileSize)));
    TX_TRY(TxStreamWriterWriteUInt16(rawWriter, 0));
    TX_TRY(TxStreamWriterWriteUInt16(rawWriter, 0));
    TX_TRY(TxStreamWriterWriteUInt32(rawWriter, uint32_t(dataOffset)));
    TX_TRY(writeBitmapInfo(rawWriter, prepared, bottomUp));
    uint32_t padded = uint32_t(prepared.paddedRowBytes());
    // Each row is written at its full padded length, so the rows start exactly at dataOffset and
    // every row is a multiple of 4 bytes.
    return packRows(prepared, bottomUp, true, [&](uint32_t, const uint8_t* row) {
        return TxStreamWriterWrite(rawWriter, row, padded);
    });
}

}  // namespace tx::bmp
