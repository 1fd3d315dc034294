// v4l2/frame_convert.h - camera frames to the 24-bit bitmap rows video
// samples carry: BGR, bottom row first, rows padded to 4 bytes.
//
// YUYV, UYVY, NV12 and I420 go through libswscale (BT.601, limited range);
// MJPEG through libjpeg, with the standard Huffman tables for frames that
// leave them out, as UVC cameras do. RGB and BGR rows from the device are
// reordered. A frame that is short, corrupt or of another size fails, and
// the caller drops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace v4l2 {

// Pixel formats by their V4L2 fourcc.
enum PixelFormat : uint32_t {
    kPixelYuyv = 0x56595559,   // 'YUYV'
    kPixelUyvy = 0x59565955,   // 'UYVY'
    kPixelNv12 = 0x3231564e,   // 'NV12'
    kPixelI420 = 0x32315559,   // 'YU12'
    kPixelMjpeg = 0x47504a4d,  // 'MJPG'
    kPixelRgb24 = 0x33424752,  // 'RGB3', top-down R, G, B
    kPixelBgr24 = 0x33524742,  // 'BGR3', top-down B, G, R
};

// The pixel format a video header's compression code names (YUY2 -> YUYV,
// I420 -> YU12, MJPG, UYVY, NV12); 0 for codes no converter reads.
uint32_t pixelFormatFromCompression(uint32_t compression);

// The longest side a converter takes; devices' larger sizes are not offered.
constexpr int kMaxFrameSide = 16384;

// Bytes of one bitmap row: (3 x width + 3) with the two low bits cleared.
inline size_t bitmapStride(int width)
{
    return (size_t(width) * 3 + 3) & ~size_t(3);
}

// Converts frames of one stream; keeps its scaler and decoder between frames.
// One converter per stream: not for use by two threads at once.
class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Writes width x height bitmap rows into dst (at least bitmapStride(width)
    // x height bytes). False when the frame cannot be converted whole; dst is
    // then not a frame and must not be delivered.
    bool convert(uint32_t pixelFormat, const uint8_t* src, size_t size, int width, int height,
                 uint8_t* dst, size_t dstSize);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace v4l2
