// The two converters behind FrameConverter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "v4l2/frame_convert.h"

struct SwsContext;

namespace v4l2 {

// YUV frames through libswscale into bottom-up BGR rows.
// YUYV (yuyv true) or UYVY frames of width x height (width even) into BGR
// rows of stride bytes, the frame's first row last.
void convertPackedYuv(bool yuyv, const uint8_t* src, int width, int height, uint8_t* dst, size_t stride);

class YuvConverter {
public:
    ~YuvConverter();
    bool convert(uint32_t pixelFormat, const uint8_t* src, size_t size, int width, int height, uint8_t* dst);

private:
    SwsContext* context_ = nullptr;
};

// Motion-JPEG frames through libjpeg into bottom-up BGR rows.
class JpegFrameDecoder {
public:
    JpegFrameDecoder();
    ~JpegFrameDecoder();
    bool decode(const uint8_t* src, size_t size, int width, int height, uint8_t* dst);

private:
    struct Impl;
    Impl* impl_;
};

struct FrameConverter::State {
    YuvConverter yuv;
    JpegFrameDecoder jpeg;
};

}  // namespace v4l2
