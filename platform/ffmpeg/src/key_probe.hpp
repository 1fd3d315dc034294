// key_probe.hpp - whether a packet starts a picture that needs no other:
// the packet is decoded alone, by a decoder of its own, and must give a key
// picture without error. For codecs whose key frames neither the container
// nor FFmpeg's parser can tell.
#pragma once

#include "av_owners.hpp"

namespace ffmpeg {

class KeyProbe {
public:
    explicit KeyProbe(const AVCodecParameters* parameters) : parameters_(parameters) {}

    bool StartsAPicture(const AVPacket& packet);

private:
    const AVCodecParameters* parameters_;
    CodecPtr decoder_;  // opened when first needed
    FramePtr picture_;
};

}  // namespace ffmpeg
