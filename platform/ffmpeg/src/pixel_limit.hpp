// pixel_limit.hpp - the largest video frame the reader decodes.
#pragma once

#include <cstdint>

#include "ffmpeg/video_file.h"  // MaxFramePixels, StatedFrameSize

namespace ffmpeg {

// The bound handed to FFmpeg's decoders as their max_pixels, in probing too:
// they check the picture they allocate, padded for alignment, so they get
// room for the padding of each row and no more. The exact test on a frame's
// size is ExceedsPixelLimit.
int64_t DecoderMaxPixels();

// True when width x height is above MaxFramePixels().
bool ExceedsPixelLimit(int64_t width, int64_t height);

}  // namespace ffmpeg
