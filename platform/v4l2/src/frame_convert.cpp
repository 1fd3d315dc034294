// Dispatch of camera frames to the converters, and the raw RGB orders.
#include "v4l2/frame_convert.h"

#include <cstring>

#include "convert_internal.h"

namespace v4l2 {

// Maps a bitmap compression code to the backend's pixel format. The YUY2 code becomes kPixelYuyv
// and I420 becomes kPixelI420. Codes equal to UYVY, NV12 or MJPEG pass through as they are, and
// any other code yields 0.
uint32_t pixelFormatFromCompression(uint32_t compression)
{
    switch (compression) {
    case 0x32595559:  // 'YUY2'
        return kPixelYuyv;
    case kPixelUyvy:
    case kPixelNv12:
    case kPixelMjpeg:
        return compression;
    case 0x30323449:  // 'I420'
        return kPixelI420;
    default:
        return 0;
    }
}

FrameConverter::FrameConverter() : state_(std::make_unique<State>()) {}
FrameConverter::~FrameConverter() = default;

namespace {

// Device rows are top-down; bitmap rows bottom-up.
bool convertRgb(bool swap, const uint8_t* src, size_t size, int width, int height, uint8_t* dst)
{
    // Source rows are packed with no padding at 3 bytes a pixel. A 4x2 frame therefore needs 24
    // bytes, and shorter input fails before anything is written.
    const size_t row = size_t(width) * 3;
    if (size < row * size_t(height))
        return false;
    const size_t stride = bitmapStride(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(y) * row;
        // Row y lands at bitmap row height-1-y, so the first device row becomes the last bitmap
        // row.
        uint8_t* d = dst + size_t(height - 1 - y) * stride;
        if (!swap) {
            std::memcpy(d, s, row);
        } else {
            for (int x = 0; x < width; ++x, s += 3, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    }
    return true;
}

}  // namespace

bool FrameConverter::convert(uint32_t pixelFormat, const uint8_t* src, size_t size, int width, int height,
                             uint8_t* dst, size_t dstSize)
{
    // The destination must hold height rows of bitmapStride(width) bytes before any converter
    // runs, so every converter called below gets a dst of at least that size.
    if (!src || !dst || width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide ||
        dstSize < bitmapStride(width) * size_t(height))
        return false;
    switch (pixelFormat) {
    case kPixelYuyv:
    case kPixelUyvy:
    case kPixelNv12:
    case kPixelI420:
        return state_->yuv.convert(pixelFormat, src, size, width, height, dst);
    case kPixelMjpeg:
        return state_->jpeg.decode(src, size, width, height, dst);
    case kPixelRgb24:
        // RGB24 has its bytes swapped into bitmap order, while BGR24 already matches it and is
        // copied one row at a time.
        return convertRgb(true, src, size, width, height, dst);
    case kPixelBgr24:
        return convertRgb(false, src, size, width, height, dst);
    default:
        return false;
    }
}

}  // namespace v4l2
