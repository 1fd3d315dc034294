// pixel_limit.hpp - the largest video frame the reader decodes.
#pragma once

#include <cstdint>

#include "ffmpeg/video_file.h"  // MaxFramePixels, StatedFrameSize

namespace ffmpeg {

// The bound handed to FFmpeg's decoders as their max_pixels: they check the
// picture they allocate, padded for alignment, so they get room for padding;
// the exact test on the stated size is ExceedsPixelLimit.
int64_t DecoderMaxPixels();

// True when width x height is above MaxFramePixels().
bool ExceedsPixelLimit(int64_t width, int64_t height);

}  // namespace ffmpeg
