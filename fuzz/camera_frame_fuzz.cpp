// Fuzzes the camera frame converters: whatever a camera sends (a damaged
// Motion-JPEG frame, a short YUV frame) must convert whole or fail, never
// read or write outside the frame and the bitmap.
//
// Input: byte 0 picks the pixel format, byte 1 is half the width, byte 2 the
// height (both 1-64), the rest is the frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "v4l2/frame_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kFormats[] = {v4l2::kPixelMjpeg, v4l2::kPixelYuyv, v4l2::kPixelUyvy, v4l2::kPixelNv12,
                                        v4l2::kPixelI420, v4l2::kPixelRgb24, v4l2::kPixelBgr24};
    if (size < 3)
        return 0;
    const uint32_t format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const int width = 2 * (1 + data[1] % 64);
    const int height = 1 + data[2] % 64;
    std::vector<uint8_t> bitmap(v4l2::bitmapStride(width) * size_t(height));
    // The frame in a block of its own size, so that an over-read is caught.
    const std::vector<uint8_t> frame(data + 3, data + size);
    static v4l2::FrameConverter converter;  // reused, as a stream does
    converter.convert(format, frame.data(), frame.size(), width, height, bitmap.data(), bitmap.size());
    return 0;
}
