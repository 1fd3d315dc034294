// PNG encoding: the image, or a copy converted into a format PNG can hold,
// with its palette and resolution, at the asked compression level.
#include <memory>
#include <vector>

#include "TxCheck.hpp"
#include "bmp/codec_io.h"
#include "files/file_streams.h"
#include "files/image_facts.h"
#include "files/png_codec.h"
#include "files/png_library.h"
#include "files/png_pixel_formats.h"
#include "files/png_sample_order.h"
#include "files/resolution.h"

namespace tx::files {

namespace {

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, &info); }
};

// What libpng is given, in plain data (see the long-jump note in png_library.h).
struct Picture {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    bool interlace;
    int compressionLevel;
    png_const_colorp palette;
    int paletteLength;
    bool hasPhysicalSize;
    png_uint_32 xPixelsPerMetre;
    png_uint_32 yPixelsPerMetre;
    png_bytepp rows;
};

// Answers false when libpng gave up.
bool writePicture(png_structp png, png_infop info, const Picture* picture)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_IHDR(png, info, picture->width, picture->height, picture->bitDepth, picture->colorType,
                 picture->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (picture->palette != nullptr)
        png_set_PLTE(png, info, picture->palette, picture->paletteLength);
    png_set_compression_level(png, picture->compressionLevel);
    if (picture->hasPhysicalSize)
        png_set_pHYs(png, info, picture->xPixelsPerMetre, picture->yPixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, picture->rows);
    png_write_end(png, info);
    return true;
}

// The image itself when PNG can take it as it is, else a converted copy kept
// in *pCopy. Deeper samples are always copied: their bytes are swapped for
// the file, and the caller's image must stay as it is.
TxResultCode imageToWrite(const TxImage* image, ImagePtr* pCopy, const TxImage** ppWritten)
{
    TxPixelFormat pixelFormat = 0;
    TX_TRY(TxImageGetPixelFormat(image, &pixelFormat));
    const TxPixelFormat target = pngWriteFormat(pixelFormat);
    return imageOrConverted(image, target, target == pixelFormat && TX_PIXEL_FORMAT_BITS_PER_CHANNEL(pixelFormat) <= 8,
                            pCopy, ppWritten);
}

}  // namespace

TxResultCode checkPngSave(const TxImage* image)
{
    ImageFacts facts{};
    TX_TRY(readImageFacts(image, &facts));
    TX_CHECK(facts.width <= kMaxSavedDimension && facts.height <= kMaxSavedDimension, TX_ERROR_NOT_SUPPORTED,
             L"The image is too large for a PNG file");
    TX_CHECK(TX_PIXEL_FORMAT_COLOR_MODEL(facts.pixelFormat) != TX_COLOR_MODEL_UNSPECIFIED, TX_ERROR_NOT_SUPPORTED,
             L"A PNG file needs gray or colour pixels");
    return TX_OK;
}

TxResultCode encodePng(const TxImage* image, const TxPngSaveOptions& options, HTxStream stream)
{
    TX_TRY(checkPngSave(image));
    ImagePtr copy;
    const TxImage* written = nullptr;
    TX_TRY(imageToWrite(image, &copy, &written));

    ImageFacts facts{};
    TX_TRY(readImageFacts(written, &facts));
    const uint8_t* pixels = nullptr;
    TX_TRY(imagePixels(written, &pixels));
    Picture picture{};
    picture.width = facts.width;
    picture.height = facts.height;
    picture.bitDepth = pngBitDepth(facts.pixelFormat);
    picture.colorType = pngColorType(facts.pixelFormat);
    picture.interlace = options.Interlace != 0;
    picture.compressionLevel = options.CompressionLevel;
    if (TX_PIXEL_FORMAT_IS_INDEXED(facts.pixelFormat)) {
        void* palette = nullptr;
        TX_TRY(TxImageGetPalette(written, &palette));
        TX_TRY(TxImageGetPaletteLength(written, &picture.paletteLength));
        picture.palette = static_cast<png_const_colorp>(palette);
    }
    // A NaN is not greater than 0, so it is written as "no resolution".
    picture.hasPhysicalSize = facts.horzResolution > 0.0f && facts.vertResolution > 0.0f;
    if (picture.hasPhysicalSize) {
        picture.xPixelsPerMetre = pixelsPerInchToPixelsPerMetre(facts.horzResolution);
        picture.yPixelsPerMetre = pixelsPerInchToPixelsPerMetre(facts.vertResolution);
    }

    std::vector<png_bytep> rows(facts.height);
    for (uint32_t y = 0; y < facts.height; ++y)
        rows[y] = const_cast<png_bytep>(pixels) + static_cast<size_t>(y) * facts.stride;
    // Sub-byte rows that end inside a byte are written from a copy with the
    // bits past the pixels cleared: libpng writes whole bytes.
    const uint64_t bitsPerPixel = uint64_t(TxPixelFormatGetBitsPerPixel(facts.pixelFormat));
    std::vector<uint8_t> clearedRows;
    if (facts.width * bitsPerPixel % 8 != 0) {
        const size_t rowBytes = size_t(tx::codec::rowBytes(facts.width, bitsPerPixel));
        clearedRows.resize(rowBytes * facts.height);
        for (uint32_t y = 0; y < facts.height; ++y) {
            tx::codec::copyPixelRow(rows[y], facts.width, bitsPerPixel, &clearedRows[y * rowBytes]);
            rows[y] = &clearedRows[y * rowBytes];
        }
    }
    if (picture.bitDepth == 16) {
        // Only ever the converted copy (see imageToWrite).
        const size_t samplesPerRow = static_cast<size_t>(facts.width) * TX_PIXEL_FORMAT_CHANNEL_COUNT(facts.pixelFormat);
        for (png_bytep row : rows)
            swapSampleBytes(row, samplesPerRow);
    }
    picture.rows = rows.data();

    auto context = std::make_unique<PngStreamContext>();
    context->stream = stream;
    WriteStructs structs;
    structs.png = createPngWriter(context.get());
    TX_CHECK(structs.png != nullptr, TX_ERROR_GENERAL, L"libpng could not make its write structure");
    structs.info = png_create_info_struct(structs.png);
    TX_CHECK(structs.info != nullptr, TX_ERROR_GENERAL, L"libpng could not make its info structure");
    png_set_write_fn(structs.png, context.get(), writeToStream, flushStream);
    if (!writePicture(structs.png, structs.info, &picture))
        return failPng(*context);
    return TX_OK;
}

}  // namespace tx::files
