// JPEG encoding: gray images as one component, RGB images as three, baseline
// tables at the asked quality, the resolution as JFIF density in dots per inch.
#include <memory>

#include "TxCheck.hpp"
#include "files/file_streams.h"
#include "files/image_facts.h"
#include "files/jpeg_codec.h"
#include "files/jpeg_library.h"
#include "files/resolution.h"

namespace tx::files {

namespace {

constexpr int32_t kMinQuality = 1;
constexpr int32_t kMaxQuality = 100;

// What libjpeg is given, in plain data (see the long-jump note in jpeg_library.h).
struct Picture {
    uint32_t width;
    uint32_t height;
    int components;
    J_COLOR_SPACE colorSpace;
    const uint8_t* pixels;
    uint32_t stride;
    int quality;
    bool hasDensity;
    uint16_t xDensity;
    uint16_t yDensity;
};

struct Compression {
    jpeg_compress_struct cinfo;
    JpegErrorManager error;
};

struct CompressionDestroyer {
    Compression* compression;
    ~CompressionDestroyer() { jpeg_destroy_compress(&compression->cinfo); }
};

// Answers false when libjpeg gave up.
bool compress(Compression* c, HTxStream stream, const Picture* picture)
{
    if (setjmp(c->error.jump) != 0)
        return false;
    jpeg_compress_struct& cinfo = c->cinfo;
    jpeg_create_compress(&cinfo);
    attachJpegStreamDestination(&cinfo, stream);
    cinfo.image_width = picture->width;
    cinfo.image_height = picture->height;
    cinfo.input_components = picture->components;
    cinfo.in_color_space = picture->colorSpace;
    // JFIF header, density unit 0 with density 1:1 unless a resolution is known.
    jpeg_set_defaults(&cinfo);
    if (picture->hasDensity) {
        cinfo.density_unit = kJfifUnitDotsPerInch;
        cinfo.X_density = picture->xDensity;
        cinfo.Y_density = picture->yDensity;
    }
    jpeg_set_quality(&cinfo, picture->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg reads the rows only.
        JSAMPROW row = const_cast<uint8_t*>(picture->pixels) + static_cast<size_t>(cinfo.next_scanline) * picture->stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

// The image itself when it already holds default-range 8-bit gray or RGB,
// else a converted copy kept in *pCopy.
TxResultCode imageToWrite(const TxImage* image, TxPixelFormat target, ImagePtr* pCopy, const TxImage** ppWritten)
{
    TxPixelFormat pixelFormat = 0;
    TX_TRY(TxImageGetPixelFormat(image, &pixelFormat));
    return imageOrConverted(image, target, pixelFormat == target, pCopy, ppWritten);
}

}  // namespace

TxResultCode checkJpegSave(const TxImage* image, const TxJpegSaveOptions& options)
{
    ImageFacts facts{};
    TX_TRY(readImageFacts(image, &facts));
    TX_CHECK(facts.width <= kMaxSavedDimension && facts.height <= kMaxSavedDimension, TX_ERROR_NOT_SUPPORTED,
             L"The image is too large for a JPEG file");
    TX_CHECK(TX_PIXEL_FORMAT_COLOR_MODEL(facts.pixelFormat) != TX_COLOR_MODEL_UNSPECIFIED, TX_ERROR_NOT_SUPPORTED,
             L"A JPEG file needs gray or colour pixels");
    TX_CHECK(options.Quality >= kMinQuality && options.Quality <= kMaxQuality, TX_ERROR_INVALID_ARGUMENT,
             L"The JPEG quality must be 1 to 100");
    return TX_OK;
}

TxResultCode encodeJpeg(const TxImage* image, const TxJpegSaveOptions& options, HTxStream stream)
{
    TX_TRY(checkJpegSave(image, options));
    TxPixelFormat pixelFormat = 0;
    TX_TRY(TxImageGetPixelFormat(image, &pixelFormat));
    Picture picture{};
    switch (TX_PIXEL_FORMAT_COLOR_MODEL(pixelFormat)) {
    case TX_COLOR_MODEL_RGB:
        picture.components = 3;
        picture.colorSpace = JCS_RGB;
        break;
    case TX_COLOR_MODEL_GRAYSCALE:
        picture.components = 1;
        picture.colorSpace = JCS_GRAYSCALE;
        break;
    default:
        return fail(TX_ERROR_INVALID_ARGUMENT, L"A JPEG file needs gray or colour pixels");
    }
    ImagePtr copy;
    const TxImage* written = nullptr;
    TX_TRY(imageToWrite(image, picture.colorSpace == JCS_RGB ? txpfRgb : txpfGrayscale, &copy, &written));

    ImageFacts facts{};
    TX_TRY(readImageFacts(written, &facts));
    TX_TRY(imagePixels(written, &picture.pixels));
    picture.width = facts.width;
    picture.height = facts.height;
    picture.stride = facts.stride;
    picture.quality = options.Quality;
    // A NaN is not greater than 0, so it is written as "no resolution".
    picture.hasDensity = facts.horzResolution > 0.0f && facts.vertResolution > 0.0f;
    if (picture.hasDensity) {
        picture.xDensity = pixelsPerInchToJfifDensity(facts.horzResolution);
        picture.yDensity = pixelsPerInchToJfifDensity(facts.vertResolution);
    }

    auto c = std::make_unique<Compression>();
    c->cinfo.err = initJpegErrorManager(&c->error);
    const CompressionDestroyer destroyer{c.get()};
    if (!compress(c.get(), stream, &picture))
        return failJpeg(c->error);
    return TX_OK;
}

}  // namespace tx::files
