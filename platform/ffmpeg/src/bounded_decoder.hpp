// bounded_decoder.hpp - a decoder of a video stream as the reader runs it:
// no picture above the pixel limit allocated, whatever the stream's header
// said of its size; slice threads, and frame threads where they win.
#pragma once

#include <cstdint>

#include "av_owners.hpp"

namespace ffmpeg {

// Null when the stream has no decoder or it cannot be opened. The picture
// of the packet whose time stamp is *clearedLabel (it may be null) starts
// out zeroed: a decoder leaves what a damaged packet does not cover as it
// found it, which would make such a picture depend on the pictures decoded
// before it. The decoder's threads read *clearedLabel: it must not change
// while the decoder is open. readOn: the decoder is sent the stream's
// packets on from a key frame, many pictures, rather than a packet or a
// group at a time; it then decodes on frame threads too where they win.
CodecPtr OpenBoundedDecoder(const AVCodecParameters* parameters, const int64_t* clearedLabel = nullptr,
                            bool readOn = false);

}  // namespace ffmpeg
