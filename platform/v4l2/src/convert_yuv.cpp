// Planar YUV camera frames to bitmap rows through libswscale; the packed
// 4:2:2 ones have a loop of their own (convert_packed_yuv.cpp).
//
// Cameras send BT.601 YUV in limited range (luma 16-235); the bitmap is full
// range RGB. Chroma is applied per output pixel with exact rounding: the
// faster paths that share rounded chroma between a pixel pair drift three
// levels from the common reference conversion, this one stays within two.
// The bottom-up bitmap is written directly, starting at its last row with a
// negative stride, so the frame is touched once.
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "convert_internal.h"

namespace v4l2 {

YuvConverter::~YuvConverter()
{
    sws_freeContext(context_);
}

bool YuvConverter::convert(uint32_t pixelFormat, const uint8_t* src, size_t size, int width, int height,
                           uint8_t* dst)
{
    const size_t pixels = size_t(width) * size_t(height);
    const uint8_t* planes[4] = {src, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    AVPixelFormat format;
    switch (pixelFormat) {
    case kPixelYuyv:
    case kPixelUyvy:
        if (width % 2 != 0 || size < pixels * 2)
            return false;
        convertPackedYuv(pixelFormat == kPixelYuyv, src, width, height, dst, bitmapStride(width));
        return true;
    case kPixelNv12:
        if (width % 2 != 0 || height % 2 != 0 || size < pixels * 3 / 2)
            return false;
        format = AV_PIX_FMT_NV12;
        planes[1] = src + pixels;
        strides[0] = strides[1] = width;
        break;
    case kPixelI420:
        if (width % 2 != 0 || height % 2 != 0 || size < pixels * 3 / 2)
            return false;
        format = AV_PIX_FMT_YUV420P;
        planes[1] = src + pixels;
        planes[2] = planes[1] + pixels / 4;
        strides[0] = width;
        strides[1] = strides[2] = width / 2;
        break;
    default:
        return false;
    }

    SwsContext* context = sws_getCachedContext(context_, width, height, format, width, height, AV_PIX_FMT_BGR24,
                                               SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                               nullptr);
    if (!context)
        return false;
    if (context != context_) {
        context_ = context;
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(context_, bt601, 0 /* limited */, bt601, 1 /* full */, 0, 1 << 16, 1 << 16);
    }
    const int stride = int(bitmapStride(width));
    uint8_t* lastRow = dst + size_t(height - 1) * size_t(stride);
    uint8_t* out[4] = {lastRow, nullptr, nullptr, nullptr};
    int outStrides[4] = {-stride, 0, 0, 0};
    return sws_scale(context_, planes, strides, 0, height, out, outStrides) == height;
}

}  // namespace v4l2
