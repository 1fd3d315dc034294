// JPEG decoding: libjpeg reads the header, picks gray or RGB output, and
// writes the scan lines straight into the rows of a new image.
#include <memory>

#include "TxCheck.hpp"
#include "files/decoded_size.h"
#include "files/file_streams.h"
#include "files/jpeg_codec.h"
#include "files/jpeg_library.h"
#include "files/resolution.h"

namespace tx::files {

namespace {

// What libjpeg may hold beyond a few rows: the coefficients of the whole
// picture, which progressive and multi-scan files need (two bytes a sample).
// Without a budget, a header of a few bytes could make it take and clear many
// gigabytes before the first scan is found missing; with it, libjpeg refuses
// such a picture as it sets up (it has no disk to spill to). A 1 GB budget
// leaves room for progressive pictures of well over a hundred megapixels.
constexpr long kLibjpegMemoryBudget = 1L << 30;

// Everything libjpeg works on, kept in one plain record so that the functions
// below that run libjpeg hold no object with a destructor.
struct Decompression {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
};

struct DecompressionDestroyer {
    Decompression* decompression;
    ~DecompressionDestroyer() { jpeg_destroy_decompress(&decompression->cinfo); }
};

// The functions that run libjpeg answer false when it gave up.

bool readHeader(Decompression* d, HTxStream stream)
{
    if (setjmp(d->error.jump) != 0)
        return false;
    jpeg_create_decompress(&d->cinfo);
    d->cinfo.mem->max_memory_to_use = kLibjpegMemoryBudget;
    attachJpegStreamSource(&d->cinfo, stream);
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

bool startDecompress(Decompression* d)
{
    if (setjmp(d->error.jump) != 0)
        return false;
    jpeg_start_decompress(&d->cinfo);
    return true;
}

bool readRows(Decompression* d, uint8_t* pixels, uint32_t stride)
{
    if (setjmp(d->error.jump) != 0)
        return false;
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = pixels + static_cast<size_t>(d->cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

}  // namespace

TxResultCode decodeJpeg(HTxStream stream, TxJpegInfo* pInfo, TxImage** phImage)
{
    auto d = std::make_unique<Decompression>();
    d->cinfo.err = initJpegErrorManager(&d->error);
    const DecompressionDestroyer destroyer{d.get()};

    if (!readHeader(d.get(), stream))
        return failJpeg(d->error);
    jpeg_decompress_struct& cinfo = d->cinfo;
    TX_CHECK(cinfo.jpeg_color_space != JCS_UNKNOWN, TX_ERROR_INVALID_FORMAT,
             L"The colour space of the JPEG file is unknown");
    // libjpeg converts every other colour space to RGB, or refuses it (CMYK).
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    const TxPixelFormat pixelFormat = gray ? txpfGrayscale : txpfRgb;
    // Before libjpeg sizes its own buffers by the header.
    TX_TRY(checkDecodedSize(pixelFormat, cinfo.image_width, cinfo.image_height));
    // A header of a few bytes may claim any size; libjpeg would size its
    // buffers by it and the image would take the rest.
    TX_CHECK(!exceedsPixelLimit(cinfo.image_width, cinfo.image_height), TX_ERROR_GENERAL, kTooManyPixelsMessage);
    if (!startDecompress(d.get()))
        return failJpeg(d->error);

    const double horzResolution = jfifDensityToPixelsPerInch(cinfo.density_unit, cinfo.X_density);
    const double vertResolution = jfifDensityToPixelsPerInch(cinfo.density_unit, cinfo.Y_density);
    TxImage* created = nullptr;
    TX_TRY(TxImageCreate(pixelFormat, cinfo.output_width, cinfo.output_height, 0, static_cast<float>(horzResolution),
                         static_cast<float>(vertResolution), &created));
    ImagePtr image(created);
    void* pixels = nullptr;
    uint32_t stride = 0;
    TX_TRY(TxImageGetPixels(image.get(), &pixels));
    TX_TRY(TxImageGetStride(image.get(), &stride));
    if (!readRows(d.get(), static_cast<uint8_t*>(pixels), stride))
        return failJpeg(d->error);

    if (pInfo != nullptr) {
        pInfo->Width = cinfo.output_width;
        pInfo->Height = cinfo.output_height;
    }
    *phImage = image.release();
    return TX_OK;
}

}  // namespace tx::files
