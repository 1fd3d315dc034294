// frame_table.hpp - which picture is frame i of a video stream: the one
// answer that counting, seeking and reading on all ask.
//
// Frame i is the i-th picture in the order pictures are shown: by their
// presentation times where those can be believed, else in the order the
// decoder gives them (times that restart where files were joined, or go
// back). In every container but AVI each packet holds one picture (packed
// MPEG-4 is unpacked first), so frame i is a packet's picture. An AVI chunk
// is a frame of its own even when it codes no picture (it then shows the
// picture before it, or black before the first one); its time stamps count
// chunks.
//
// The table lists the stream's packets in decoding order (time stamps,
// key-frame flag, byte position, size), taken from the container's index
// where it indexes every frame in the file (AVI and MP4), else by reading
// the packets once, without decoding, through a demultiplexer of its own.
// A key-frame flag is believed only where the container keeps one per
// packet or FFmpeg's parser sets it; elsewhere it names a candidate that a
// reader confirms by decoding it alone. Tables are shared, one per file,
// kept with what was last learnt of the file; what decoding learns of a
// table (confirmed candidates, an MP4's order group by group) is kept in it
// for every reader.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "av_owners.hpp"
#include "group_order.hpp"

namespace ffmpeg {

class FrameTable {
public:
    struct Packet {
        int64_t pts = AV_NOPTS_VALUE;
        int64_t dts = AV_NOPTS_VALUE;
        int64_t pos = -1;  // byte position; -1 when the demultiplexer does not say
        int32_t size = 0;
        bool key = false;            // known to start a picture that needs no other
        bool candidate = false;      // said to by the demultiplexer only: the decoder must confirm it
        bool bidirectional = false;  // a B picture, known only where the packet has no presentation time
        bool dropped = false;        // its picture never comes out of the decoder (lost at a size change)
    };

    // The table of stream index of an open, probed file (path names it, for
    // the cache). Reads nothing through format: its position is left as it
    // is. Null when the stream holds no packet.
    static std::shared_ptr<const FrameTable> Of(const std::string& path, AVFormatContext* format, int index);

    int64_t FrameCount() const { return int64_t(frameRank_.size()); }
    // The presentation rank of the picture frame i shows; -1 for a black
    // frame (empty chunks before the first picture).
    int32_t RankOfFrame(int64_t frame) const { return frameRank_[std::size_t(frame)]; }
    int32_t PictureCount() const { return int32_t(packets_.size()); }

    const Packet& PacketAt(int32_t decodeIndex) const { return packets_[std::size_t(decodeIndex)]; }
    int32_t PacketCount() const { return int32_t(packets_.size()); }

    // Whether every packet's presentation rank is known (from presentation
    // time stamps, or a stream that does not reorder pictures). When it is
    // not (an AVI of reordered pictures), pictures are told apart by
    // counting them from the key frame decoding started at.
    bool RanksKnown() const { return ranksKnown_; }
    // Where the order is learnt group by group (an MP4 of reordered
    // pictures, from its sample table): whether the ranks of the group that
    // holds packet or rank i are known yet, the group's packets, and what
    // their time stamps teach. Any thread may ask and tell.
    bool OrderKnown(int32_t i) const { return !groups_ || groups_->Learnt(i); }
    int32_t GroupStart(int32_t i) const { return groups_ ? groups_->Start(i) : 0; }
    int32_t GroupEnd(int32_t i) const { return groups_ ? groups_->End(i) : PacketCount(); }
    void LearnOrder(int32_t start, const std::vector<int64_t>& pts) const
    {
        if (groups_)
            groups_->Learn(start, pts);
    }
    int32_t RankOfPacket(int32_t decodeIndex) const;
    int32_t PacketOfRank(int32_t rank) const;

    // The key frame (decode index) to start decoding at for the picture of
    // rank; `earlier` steps back that many key frames more. 0 when there is
    // none before (decoding from the stream's first packet). It may be a
    // candidate the decoder has not confirmed yet (Unconfirmed).
    int32_t KeyFor(int32_t rank, int earlier = 0) const;
    // The rank of a key frame's own picture.
    int32_t KeyRank(int32_t key) const;
    // How many packets after a key frame hold pictures shown before it (B
    // pictures of an open group that lean on the group before; a decoder
    // that starts at the key frame drops them). Known where ranks are not.
    int32_t LeadingPictures(int32_t key) const;

    // Candidates for key frames that only decoding can tell (codecs whose
    // packets FFmpeg cannot parse, in a file without a whole index). What
    // decoding learns of them is kept here, for every reader of the file;
    // any thread may ask and tell.
    bool Unconfirmed(int32_t decodeIndex) const;
    // The unconfirmed candidates from `from` to `to`, ascending.
    std::vector<int32_t> UnconfirmedBetween(int32_t from, int32_t to) const;
    // leading: the B pictures after it shown before it, where the table
    // learns them so (LearnsLeading).
    void Confirm(int32_t decodeIndex, bool startsAPicture, int32_t leading = 0) const;
    // Whether a confirmed candidate's leading pictures are learnt with it
    // (an AVI of MPEG-4 that reorders, tabled from its index).
    bool LearnsLeading() const { return leadingLearnt_; }

    // The decode index of packet read from the demultiplexer, looked for
    // from `from` on (the packet expected next); -1 when none matches.
    int32_t Find(const AVPacket& packet, int32_t from) const;
    // Whether packet comes later in decoding order than entry i.
    bool After(const AVPacket& packet, int32_t i) const;
    // Whether packet is entry i.
    bool Matches(const AVPacket& packet, int32_t i) const;
    // The last entry at or before i that time stamps or a byte position
    // tell apart; -1 when none is.
    int32_t KnownAtOrBefore(int32_t i) const;
    // Whether packet has entry i's size (all that tells an entry without
    // stamps or position from another).
    bool SizeMatches(const AVPacket& packet, int32_t i) const;

    // How the packets are put in presentation order: by their presentation
    // times; as decoded (a stream that does not reorder pictures); not
    // known before decoding (counted from a key frame); or by the times of
    // each group's packets, learnt when first needed.
    enum class Order { ByPts, Decoding, Counted, ByGroups };
    // Used by Of. chunksAreFrames: the packets' times count frames, and a
    // gap between them is empty chunks; trailingChunks more follow the last
    // picture. fileSize bounds how many empty chunks the file can hold.
    // positionsIdentify: packets are told apart by their byte positions
    // (their time stamps repeat or go back).
    FrameTable(std::vector<Packet> packets, Order order, bool chunksAreFrames, int64_t trailingChunks,
               int64_t fileSize, bool positionsIdentify = false, bool leadingLearnt = false);

private:
    std::vector<Packet> packets_;       // decoding order
    std::vector<int32_t> keys_;         // decode indexes of key frames, ascending
    std::vector<int32_t> rankOfPacket_;  // empty when ranks are not known
    std::vector<int32_t> packetOfRank_;
    std::vector<int32_t> frameRank_;
    std::vector<int32_t> leading_;  // per key frame, where ranks are not known
    std::vector<int32_t> candidates_;  // decode indexes of unconfirmed candidates, ascending
    std::vector<int32_t> dropped_;     // decode indexes of packets whose pictures never come out
    std::unique_ptr<GroupOrder> groups_;  // where the order is learnt group by group
    bool ranksKnown_ = false;
    bool positionsIdentify_ = false;
    bool leadingLearnt_ = false;

    // Per candidate: 0 not tried yet, 1 starts a picture, -1 does not.
    mutable std::mutex learnt_;
    mutable std::vector<int8_t> verdicts_;
    mutable std::vector<int32_t> learntLeading_;
    int8_t verdictOf(std::size_t candidate) const;
    // The last packet at or before decodeIndex that decoding may start at:
    // a key frame, or a candidate not refuted; -1 when none.
    int32_t startAtOrBefore(int32_t decodeIndex) const;
};

// Notes how many index entries each stream's header gave, before reading
// packets adds entries of their own.
void NoteHeaderIndexes(AVFormatContext* format);

}  // namespace ffmpeg
