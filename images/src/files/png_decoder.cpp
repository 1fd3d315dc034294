// PNG decoding without libpng transformations: every colour type and depth
// into the matching pixel format, the file's palette into the image's.
#include <algorithm>
#include <memory>
#include <vector>

#include "TxCheck.hpp"
#include "files/decoded_size.h"
#include "files/file_streams.h"
#include "files/png_codec.h"
#include "files/png_library.h"
#include "files/png_pixel_formats.h"
#include "files/png_sample_order.h"
#include "files/resolution.h"

namespace tx::files {

namespace {

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
};

// What the header tells, in plain data.
struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    int interlace;
    png_uint_32 xPixelsPerUnit;
    png_uint_32 yPixelsPerUnit;
    int unit;
    png_colorp palette;
    int paletteLength;
    size_t rowBytes;
};

// The decoder uses the header, the palette, the physical size and the image
// data. Every other ancillary chunk is skipped unread: libpng would allocate
// (and clear) a buffer of whatever length such a chunk claims, so that a file
// of a hundred bytes could ask for gigabytes.
void skipUnusedChunks(png_structp png)
{
    static constexpr png_byte kPhysicalSize[] = "pHYs";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kPhysicalSize, 1);
}

// The functions that run libpng answer false when it gave up.

bool readHeader(png_structp png, png_infop info, Header* header)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType,
                 &header->interlace, nullptr, nullptr);
    if (png_get_pHYs(png, info, &header->xPixelsPerUnit, &header->yPixelsPerUnit, &header->unit) == 0)
        header->unit = -1;
    if (png_get_PLTE(png, info, &header->palette, &header->paletteLength) == 0) {
        header->palette = nullptr;
        header->paletteLength = 0;
    }
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Interlaced files are put together by libpng from their passes: each pass
// reads every row, and libpng fills in the pixels that pass holds. Answers the
// number of passes.
bool startRows(png_structp png, int* passes)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    *passes = png_set_interlace_handling(png);
    png_start_read_image(png);
    return true;
}

// The first row of the first pass, into a row of the caller's: the file's
// data must start decoding before the image is allocated.
bool readFirstRow(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Every row after the first of the first pass, straight into the image.
bool readOtherRows(png_structp png, int passes, uint8_t* pixels, size_t stride, png_uint_32 height)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = pass == 0 ? 1 : 0; y < height; ++y)
            png_read_row(png, pixels + y * stride, nullptr);
    return true;
}

float resolutionOf(const Header& header, png_uint_32 pixelsPerUnit)
{
    if (header.unit != PNG_RESOLUTION_METER)
        return 0.0f;
    return static_cast<float>(pixelsPerMetreToPixelsPerInch(pixelsPerUnit));
}

}  // namespace

TxResultCode decodePng(HTxStream stream, TxPngInfo* pInfo, TxImage** phImage)
{
    auto context = std::make_unique<PngStreamContext>();
    context->stream = stream;
    ReadStructs structs;
    structs.png = createPngReader(context.get());
    TX_CHECK(structs.png != nullptr, TX_ERROR_GENERAL, L"libpng could not make its read structure");
    structs.info = png_create_info_struct(structs.png);
    TX_CHECK(structs.info != nullptr, TX_ERROR_GENERAL, L"libpng could not make its info structure");
    png_set_read_fn(structs.png, context.get(), readFromStream);
    skipUnusedChunks(structs.png);

    Header header{};
    if (!readHeader(structs.png, structs.info, &header))
        return failPng(*context);
    const TxPixelFormat pixelFormat = pixelFormatOfPng(header.colorType, header.bitDepth);
    TX_CHECK(pixelFormat != 0, TX_ERROR_INVALID_FORMAT, L"Unknown PNG colour type and bit depth");
    const bool paletted = header.colorType == PNG_COLOR_TYPE_PALETTE;
    // libpng keeps only the entries the depth can index; an image refuses a
    // palette longer than its indices can reach, and so does this reader.
    TX_CHECK(!paletted || context->chunks.paletteEntries() <= (1u << header.bitDepth),
             TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"The PNG palette is longer than its bit depth allows");
    TX_TRY(checkDecodedSize(pixelFormat, header.width, header.height));
    // A header of a few bytes may claim any size: the picture must be within
    // the limit, and its data must begin to decode, before the image is made.
    TX_CHECK(!exceedsPixelLimit(header.width, header.height), TX_ERROR_GENERAL, kTooManyPixelsMessage);
    int passes = 1;
    if (!startRows(structs.png, &passes))
        return failPng(*context);
    // Cleared, since libpng leaves the unused low bits of a row's last byte
    // and, in an interlaced file, the pixels of later passes as it finds them.
    std::vector<png_byte> firstRow(header.rowBytes, 0);
    if (!readFirstRow(structs.png, firstRow.data()))
        return failPng(*context);

    TxImage* created = nullptr;
    TX_TRY(TxImageCreateEx(pixelFormat, nullptr, nullptr, paletted ? header.palette : nullptr,
                           paletted ? header.paletteLength : 0, header.width, header.height, 0,
                           resolutionOf(header, header.xPixelsPerUnit), resolutionOf(header, header.yPixelsPerUnit),
                           &created));
    ImagePtr image(created);
    uint32_t stride = 0;
    void* pixels = nullptr;
    TX_TRY(TxImageGetStride(image.get(), &stride));
    TX_TRY(TxImageGetPixels(image.get(), &pixels));
    TX_CHECK(stride >= header.rowBytes, TX_ERROR_INVALID_FORMAT, L"The image rows are shorter than the PNG rows");

    auto* const rows = static_cast<uint8_t*>(pixels);
    std::copy(firstRow.begin(), firstRow.end(), rows);
    for (png_uint_32 y = 1; y < header.height; ++y) {
        // libpng leaves the unused low bits of a row's last byte as it finds
        // them; clear them, so that a decoded image never carries stale memory.
        rows[static_cast<size_t>(y) * stride + header.rowBytes - 1] = 0;
    }
    if (!readOtherRows(structs.png, passes, rows, stride, header.height))
        return failPng(*context);
    if (header.bitDepth == 16) {
        for (png_uint_32 y = 0; y < header.height; ++y)
            swapSampleBytes(rows + static_cast<size_t>(y) * stride, header.rowBytes / 2);
    }

    if (pInfo != nullptr) {
        pInfo->Width = header.width;
        pInfo->Height = header.height;
    }
    *phImage = image.release();
    return TX_OK;
}

}  // namespace tx::files
