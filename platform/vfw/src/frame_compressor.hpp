// frame_compressor.hpp - the compressors behind a compressed AVI stream:
// "DIB " passes uncompressed bitmaps through; 'MJPG' codes each frame as a
// baseline JPEG (every frame a key frame).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vfw/vfw.h"

namespace vfw {

class FrameCompressor {
public:
    virtual ~FrameCompressor() = default;
    virtual uint32_t handler() const = 0;
    // Accepts the input format and gives the stream's format; false when the
    // compressor cannot take it.
    virtual bool begin(const BITMAPINFOHEADER& input, std::vector<uint8_t>& outputFormat) = 0;
    // Compresses one frame of the input format. The result stays valid until
    // the next call.
    virtual bool compress(const void* bits, uint32_t size, const uint8_t** out, uint32_t* outSize) = 0;
};

// Null for a handler this layer has no compressor for. quality: 0..10000 or
// ICQUALITY_DEFAULT.
std::unique_ptr<FrameCompressor> MakeFrameCompressor(uint32_t handler, int32_t quality);

// The handler code with its letters in lower case, for comparisons that
// ignore case.
uint32_t LowerFourcc(uint32_t code);

}  // namespace vfw
