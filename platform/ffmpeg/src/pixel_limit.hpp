// pixel_limit.hpp - the largest video frame the reader decodes.
#pragma once

#include <cstdint>

namespace ffmpeg {

// The largest frame, in pixels, that a video file may have: the value of
// TX_MAX_VIDEO_PIXELS when it is a positive whole number, else 2^26 (8192 x
// 8192, which admits 8K UHD, DCI 8K and 8192 x 4096 panoramas). Read on
// every call.
int64_t MaxFramePixels();

// The bound handed to FFmpeg's decoders as their max_pixels, in probing too:
// they check the picture they allocate, padded for alignment, so they get
// room for the padding of each row and no more. The exact test on a frame's
// size is ExceedsPixelLimit.
int64_t DecoderMaxPixels();

// True when width x height is above MaxFramePixels().
bool ExceedsPixelLimit(int64_t width, int64_t height);

}  // namespace ffmpeg
