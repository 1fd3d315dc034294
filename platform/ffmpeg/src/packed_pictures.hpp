// packed_pictures.hpp - MPEG-4 part 2 streams whose encoder packed two
// pictures into one packet (a P picture and the B picture shown before it,
// followed by a packet that codes nothing), as XviD and DivX 5 write AVIs.
// FFmpeg's mpeg4_unpack_bframes filter gives each picture its own packet:
// the B picture moves into the empty packet after it, so every packet holds
// one picture and the packets keep their number and places in the file.
// Streams that were never packed pass through unchanged.
#pragma once

#include <memory>

#include "av_owners.hpp"

struct AVBSFContext;

namespace ffmpeg {

class PackedPictures {
public:
    // Whether packets of this codec may come packed.
    static bool MayBePacked(const AVCodecParameters* parameters);

    // An unpacker for the stream; empty (passing packets through) when the
    // codec is never packed or the filter cannot be had.
    explicit PackedPictures(const AVCodecParameters* parameters);
    ~PackedPictures();
    PackedPictures(const PackedPictures&) = delete;
    PackedPictures& operator=(const PackedPictures&) = delete;

    // packet, with the picture it holds once unpacked; its time stamps and
    // other properties stay. False when the filter fails (packet is then
    // left as it was read).
    bool Unpack(AVPacket* packet);
    // Forgets a B picture held from the last packet, before packets from
    // another place in the file.
    void Reset();

private:
    AVBSFContext* filter_ = nullptr;
    PacketPtr out_;
};

}  // namespace ffmpeg
