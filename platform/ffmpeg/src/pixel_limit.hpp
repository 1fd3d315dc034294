// pixel_limit.hpp - the largest video frame the reader decodes.
#pragma once

#include <cstdint>

namespace ffmpeg {

// The largest frame, in pixels, that a video file may have: the value of
// TX_MAX_IMAGE_PIXELS when it is a positive whole number, else 2^28 (about
// 16384 x 16384), the same bound the image files obey. Read on every call.
int64_t MaxFramePixels();

// The bound handed to FFmpeg's decoders as their max_pixels: they check the
// picture they allocate, padded for alignment, so they get room for padding;
// the exact test on the stated size is ExceedsPixelLimit.
int64_t DecoderMaxPixels();

// True when width x height is above MaxFramePixels().
bool ExceedsPixelLimit(int64_t width, int64_t height);

}  // namespace ffmpeg
