// pixel_limit.hpp - the largest video frame the reader decodes.
#pragma once

#include <cstdint>

#include "ffmpeg/video_file.h"  // MaxFramePixels, StatedFrameSize

struct AVFormatContext;

namespace ffmpeg {

// The bound handed to FFmpeg's decoders as their max_pixels, in probing too:
// they check the picture they allocate, padded for alignment, so they get
// room for the padding of each row and no more. The exact test on a frame's
// size is ExceedsPixelLimit.
int64_t DecoderMaxPixels();

// The largest frame any video stream of an open file states in its header;
// false when none states one.
bool LargestStatedFrame(const AVFormatContext* format, int32_t* width, int32_t* height);

// True when width x height is above MaxFramePixels().
bool ExceedsPixelLimit(int64_t width, int64_t height);

}  // namespace ffmpeg
