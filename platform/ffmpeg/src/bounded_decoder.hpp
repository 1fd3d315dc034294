// bounded_decoder.hpp - a decoder of a video stream as the reader runs it:
// slice threads only, and no picture above the pixel limit allocated,
// whatever the stream's header said of its size.
#pragma once

#include "av_owners.hpp"

namespace ffmpeg {

// Null when the stream has no decoder or it cannot be opened.
CodecPtr OpenBoundedDecoder(const AVCodecParameters* parameters);

}  // namespace ffmpeg
