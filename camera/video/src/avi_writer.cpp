// The AVI writer: txpfRgb images become 24-bit bottom-up BGR bitmaps written
// as key frames of one video stream, through the AVIFile functions.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "TxCheck.hpp"
#include "TxVideo.h"
#include "avi_compression.hpp"
#include "gdi/gdi.h"
#include "vfw/vfw.h"

struct TxAviWriter {
    PAVIFILE file;
    uint32_t scale;
    int32_t width, height;  // the creation size: used when no frame came
    TxAviCompression* compression;  // not owned
    PAVISTREAM stream;
    PAVISTREAM compressed;
    int32_t nextFrame;
    bool failed;
    int32_t frameWidth, frameHeight;  // of the first frame
};

namespace {

constexpr double kMaxRate = 65535.0;
constexpr uint32_t kRateUnits = 65535;
constexpr LONG kPixelsPerMetre = 1000;

uint32_t dibRowBytes(uint32_t width) { return (3 * width + 3) & ~3u; }

BITMAPINFOHEADER bgrHeader(uint32_t width, uint32_t height)
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = LONG(width);
    h.biHeight = LONG(height);  // positive: rows bottom-up
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = dibRowBytes(width) * height;
    h.biXPelsPerMeter = kPixelsPerMetre;
    h.biYPelsPerMeter = kPixelsPerMetre;
    return h;
}

struct BitmapDeleter {
    void operator()(TxGdiBitmapHandle* h) const { DeleteObject(h); }
};
using BitmapPtr = std::unique_ptr<TxGdiBitmapHandle, BitmapDeleter>;

// The image's rows, top first, into the bitmap's rows, bottom first, as BGR.
// Only 3 x width bytes of each image row are read: the image's stride may be
// anything from that up (views share their parent's stride).
TxResultCode imageToBitmap(const TxImage* hImage, BitmapPtr* bitmap, void** bits)
{
    TxPixelFormat format;
    uint32_t width, height, stride;
    void* pixels = nullptr;
    TX_TRY(TxImageGetWidth(hImage, &width));
    TX_TRY(TxImageGetHeight(hImage, &height));
    TX_TRY(TxImageGetPixelFormat(hImage, &format));
    TX_TRY(TxImageGetStride(hImage, &stride));
    TX_TRY(TxImageGetPixels(hImage, &pixels));
    TX_CHECK(format == txpfRgb, TX_ERROR_INVALID_ARGUMENT, L"Wrong image pixel format, supported formats are txpfRgb");
    BITMAPINFO info{};
    info.bmiHeader = bgrHeader(width, height);
    void* dibBits = nullptr;
    bitmap->reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &dibBits, nullptr, 0));
    TX_CHECK(*bitmap && dibBits, TX_ERROR_GENERAL, L"Could not convert image");
    const uint32_t rowBytes = dibRowBytes(width);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(pixels) + std::size_t(y) * stride;
        uint8_t* dst = static_cast<uint8_t*>(dibBits) + std::size_t(height - 1 - y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    *bits = dibBits;
    return TX_OK;
}

// Creates the stream and its compressed view for frames of this header.
HRESULT beginStream(TxAviWriter* w, const BITMAPINFOHEADER& header)
{
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = w->scale;
    info.dwRate = kRateUnits;
    info.dwSuggestedBufferSize = header.biSizeImage;
    info.rcFrame = {0, 0, header.biWidth, header.biHeight};
    HRESULT hr = AVIFileCreateStreamW(w->file, &w->stream, &info);
    if (hr != AVIERR_OK)
        return hr;
    AVICOMPRESSOPTIONS options{};
    if (w->compression) {
        options.fccType = w->compression->vars.fccType;
        options.fccHandler = w->compression->vars.fccHandler;
        options.dwQuality = uint32_t(w->compression->vars.lQ);
    } else {
        options.fccType = streamtypeVIDEO;
        options.fccHandler = ICHANDLER_DIB;
    }
    hr = AVIMakeCompressedStream(&w->compressed, w->stream, &options, nullptr);
    if (hr != AVIERR_OK)
        return hr;
    hr = AVIStreamSetFormat(w->compressed, 0, &header, int32_t(header.biSize + 4 * header.biClrUsed));
    if (hr != AVIERR_OK)
        return hr;
    w->frameWidth = header.biWidth;
    w->frameHeight = header.biHeight;
    return AVIERR_OK;
}

HRESULT writeBitmap(TxAviWriter* w, HBITMAP bitmap)
{
    if (w == nullptr)
        return AVIERR_BADPARAM;
    DIBSECTION section;
    if (GetObjectW(bitmap, int(sizeof section), &section) != int(sizeof section))
        return AVIERR_BADFORMAT;
    if (w->failed)
        return AVIERR_ERROR;
    HRESULT hr = AVIERR_OK;
    if (w->compressed == nullptr)
        hr = beginStream(w, section.dsBmih);
    if (hr == AVIERR_OK)
        hr = AVIStreamWrite(w->compressed, w->nextFrame, 1, section.dsBm.bmBits, int32_t(section.dsBmih.biSizeImage),
                            AVIIF_KEYFRAME, nullptr, nullptr);
    if (hr != AVIERR_OK) {
        w->failed = true;
        return hr;
    }
    ++w->nextFrame;
    return AVIERR_OK;
}

}  // namespace

extern "C" TxResultCode TxAviWriterCreate(const wchar_t* fileName, int32_t width, int32_t height, double frameRate,
                                          TxAviCompression* hCompression, TxAviWriter** phAviWriter)
{
    TX_ENTER();
    TX_CHECK(phAviWriter != nullptr, TX_ERROR_NULL_ARGUMENT, L"Output pointer to the handle is NULL");
    *phAviWriter = nullptr;
    // Written as a test that NaN fails too; past 65535 the scale would be 0.
    TX_CHECK(frameRate >= 1.0 && frameRate <= kMaxRate, TX_ERROR_INVALID_ARGUMENT, L"Invalid Frame Rate");
    auto* w = static_cast<TxAviWriter*>(std::calloc(1, sizeof(TxAviWriter)));
    if (w == nullptr)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    AVIFileInit();
    if (AVIFileOpenW(&w->file, fileName, OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
        AVIFileExit();
        std::free(w);
        return tx::fail(TX_ERROR_GENERAL, L"Failed to create AVI file");
    }
    w->scale = uint32_t(kRateUnits / frameRate);
    w->width = width;
    w->height = height;
    w->compression = hCompression;
    *phAviWriter = w;
    return TX_OK;
}

extern "C" TxResultCode TxAviWriterAddFrame(TxAviWriter* hAviWriter, const TxImage* hImage)
{
    TX_ENTER();
    TX_CHECK(hAviWriter != nullptr && hImage != nullptr, TX_ERROR_NULL_ARGUMENT, L"One of the supplied handles is NULL");
    uint32_t width, height;
    TX_TRY(TxImageGetWidth(hImage, &width));
    TX_TRY(TxImageGetHeight(hImage, &height));
    // The stream's format is that of the first frame; a frame of another size
    // would not match it.
    if (hAviWriter->compressed != nullptr &&
        (int32_t(width) != hAviWriter->frameWidth || int32_t(height) != hAviWriter->frameHeight))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"Frame size differs from the first frame");
    BitmapPtr bitmap;
    void* bits = nullptr;
    TX_TRY(imageToBitmap(hImage, &bitmap, &bits));
    if (writeBitmap(hAviWriter, bitmap.get()) != AVIERR_OK)
        return tx::fail(TX_ERROR_GENERAL, L"Could not add a frame");
    return TX_OK;
}

extern "C" int32_t TxAviWriterFree(TxAviWriter* hAviWriter)
{
    if (hAviWriter == nullptr)
        return AVIERR_BADHANDLE;
    TxAviWriter* w = hAviWriter;
    // A file without frames still gets a stream header, of the creation size,
    // so that players accept it.
    if (w->compressed == nullptr && !w->failed && w->width > 0 && w->height > 0)
        beginStream(w, bgrHeader(uint32_t(w->width), uint32_t(w->height)));
    AVIStreamRelease(w->compressed);
    AVIStreamRelease(w->stream);
    AVIFileRelease(w->file);
    AVIFileExit();
    std::free(w);
    return 0;
}
