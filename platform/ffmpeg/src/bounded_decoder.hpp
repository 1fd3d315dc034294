// bounded_decoder.hpp - a decoder of a video stream as the reader runs it:
// slice threads only, and no picture above the pixel limit allocated,
// whatever the stream's header said of its size.
#pragma once

#include "av_owners.hpp"

namespace ffmpeg {

// Null when the stream has no decoder or it cannot be opened. While
// *clearPictures is true (it may be null), pictures start out zeroed: a
// decoder leaves what a damaged packet does not cover as it found it, which
// would make such a picture depend on the pictures decoded before it.
CodecPtr OpenBoundedDecoder(const AVCodecParameters* parameters, const bool* clearPictures = nullptr);

}  // namespace ffmpeg
