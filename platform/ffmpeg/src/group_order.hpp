// group_order.hpp - the presentation order of a stream's pictures, learnt
// one group of pictures at a time.
//
// An MP4's sample table lists every packet with its decoding time, size,
// place and sync flag, but FFmpeg's index keeps no composition offsets: the
// order in which reordered pictures are shown is only in the packets. A
// group (a key frame and the packets up to the next) shows its pictures
// after those of the groups before it, so the pictures of the group that
// starts at decode index k take ranks k, k+1, ... in the order of their
// presentation times; a group's order is learnt from its packets when a
// reader first needs it, and kept for every reader of the file. Clips
// spliced without new times keep their order this way too.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace ffmpeg {

class GroupOrder {
public:
    // starts: the decode indexes that start groups, ascending; packets: how
    // many the stream holds.
    GroupOrder(std::vector<int32_t> starts, int32_t packets);

    // The group that holds packet (or rank) i: its first packet, and one
    // past its last.
    int32_t Start(int32_t i) const;
    int32_t End(int32_t i) const;
    bool Learnt(int32_t i) const;
    // The presentation times of the group's packets from start on, in
    // decoding order; packets without one keep their decoding order, after
    // those with one.
    void Learn(int32_t start, const std::vector<int64_t>& pts);

    // Before its group is learnt, a packet is taken to be shown in decoding
    // order.
    int32_t RankOfPacket(int32_t decodeIndex) const;
    int32_t PacketOfRank(int32_t rank) const;

private:
    std::vector<int32_t> starts_;
    int32_t packets_;
    mutable std::mutex lock_;
    std::vector<uint8_t> learnt_;  // per group
    std::vector<int32_t> rankOf_, packetOf_;
};

}  // namespace ffmpeg
