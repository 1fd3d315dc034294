// Frame-exact reading of a video stream, by the file's frame table.
//
// Frame i shows the picture of presentation rank RankOfFrame(i). Reading on
// in order decodes on from where the decoder is; any other frame makes the
// demultiplexer land on the key frame that picture needs (by the table:
// found by time stamp, or by byte position where the container's time
// stamps cannot be trusted) and decodes forward from there. Every packet
// sent to the decoder carries its place in the table as its time stamp, so
// each picture that comes out is known by the packet it came from, never by
// arithmetic on times. Both ways convert a picture with the same call.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "av_owners.hpp"
#include "ffmpeg/video_file.h"
#include "bounded_decoder.hpp"
#include "frame_table.hpp"
#include "key_probe.hpp"
#include "packed_pictures.hpp"
#include "shared_demuxer.hpp"

namespace ffmpeg {
namespace {

constexpr double kUnitsPerSecond = 1e7;
// A position computed from the rate lands a hair before the frame it means.
constexpr double kFrameSlack = 0.01;
// Packets sent after a picture's own before it is given up: the deepest
// reordering a stream may have, and some.
constexpr int32_t kPatience = 32;
// Key frames tried, each one earlier, for a picture that does not come out
// of the one the table names (a group of pictures that leans on the one
// before without saying so).
constexpr int kKeyAttempts = 3;
// Where the demultiplexer is moved by byte position: this many packets
// before the key frame.
constexpr int32_t kPacketsBeforeKey = 2;
// Reads in order in a row that find the shared demultiplexer moved by
// another decoder, after which a decoder opens the file for itself.
constexpr int kInterruptedReads = 3;
// Packets whose key-frame candidates are first decoded alone, when a seek
// meets one the table cannot vouch for; doubled for each window without a
// key frame.
constexpr int32_t kFirstWindow = 16;

// Seconds as 100-ns units; values a hostile header may state beyond 64 bits
// (or not a number at all) are clamped rather than converted.
int64_t unitsOf(double seconds)
{
    const double units = seconds * kUnitsPerSecond + 0.5;
    if (!(units > 0))
        return 0;
    constexpr double kMaxUnits = 9.0e18;  // below 2^63
    return units < kMaxUnits ? int64_t(units) : int64_t(kMaxUnits);
}

class FfmpegVideoFileDecoder final : public VideoFileDecoder {
public:
    bool open(const std::string& path)
    {
        path_ = path;
        user_ = SharedDemuxer::NewUser();
        demuxer_ = ShareMediaFile(path);
        if (!demuxer_)
            return false;
        // Busy on another thread: this decoder has the file to itself.
        bool read = false;
        if (!demuxer_->TryUse(user_, &read) && !openOwnDemuxer())
            return false;
        const bool opened = describe(!read);
        demuxer_->EndUse();
        return opened;
    }

    const VideoFileInfo& Info() const override { return info_; }

    int64_t Duration() const override { return unitsOf(info_.lengthSeconds); }

    int DemuxerSeeks() const override { return seeks_; }

    void Seek(int64_t position) override
    {
        const double frame = std::floor(double(position) / kUnitsPerSecond * positionRate_ + kFrameSlack);
        next_ = frame > 0 ? int64_t(std::min(frame, double(INT64_MAX / 2))) : 0;
    }

    void SeekToFrame(int64_t index) override { next_ = std::max<int64_t>(0, index); }

    bool ReadFrame(DecodedFrame* frame, uint8_t* destination, uint32_t capacity) override
    {
        const int64_t index = next_;
        const AVFrame* picture = nullptr;
        if (!take(index, &picture))
            return false;
        const std::size_t size = std::size_t(stride_) * uint32_t(info_.height);
        uint8_t* bits = destination && capacity >= size ? destination : nullptr;
        if (bits == nullptr) {
            bgrBits_.resize(size);
            bits = bgrBits_.data();
        }
        if (!convert(picture) || !swapToBgr())
            return false;
        // Bottom-up BGR rows, padded with zeros to the stride.
        const std::size_t rowBytes = 3 * std::size_t(uint32_t(info_.width));
        for (std::size_t y = 0; y < uint32_t(info_.height); ++y) {
            uint8_t* to = bits + (uint32_t(info_.height) - 1 - y) * std::size_t(stride_);
            std::memcpy(to, bgr_->data[0] + std::ptrdiff_t(y) * bgr_->linesize[0], rowBytes);
            std::memset(to + rowBytes, 0, stride_ - rowBytes);
        }
        frame->bits = bits;
        frame->size = uint32_t(size);
        frame->width = info_.width;
        frame->height = info_.height;
        frame->stride = stride_;
        frame->start = startOf(index);
        frame->stop = startOf(index + 1);
        return true;
    }

    bool ReadFrameRgb(uint8_t* rows, uint32_t rowStride, int64_t* start) override
    {
        if (rows == nullptr || rowStride < 3 * uint32_t(info_.width) || rowStride > uint32_t(INT_MAX))
            return false;
        const int64_t index = next_;
        const AVFrame* picture = nullptr;
        if (!take(index, &picture))
            return false;
        if (picture && convertsInPlace(info_.width)) {
            if (!scale(picture, rows, int(rowStride)))
                return false;
        } else {
            if (!convert(picture))
                return false;
            const std::size_t rowBytes = 3 * std::size_t(uint32_t(info_.width));
            for (std::size_t y = 0; y < uint32_t(info_.height); ++y)
                std::memcpy(rows + y * rowStride, rgbRow(y), rowBytes);
        }
        if (start)
            *start = startOf(index);
        return true;
    }

private:
    // Learns the stream from the demultiplexer, held; atStart: nothing has
    // been read from it.
    bool describe(bool atStart)
    {
        atStart_ = atStart;
        index_ = BestVideoStream(format(), nullptr);
        if (index_ < 0)
            return false;
        discardOtherStreams();
        table_ = FrameTable::Of(path_, format(), index_);
        if (!table_ || !DescribeVideoStream(format(), index_, &info_))
            return false;
        // The decoder itself is opened when decoding first lands: a file
        // opened only to be counted or described (or through a graph that
        // is never sought) never pays for it, nor for its threads.
        par_.reset(avcodec_parameters_alloc());
        if (!par_ || avcodec_parameters_copy(par_.get(), format()->streams[index_]->codecpar) < 0)
            return false;
        if (avcodec_find_decoder(par_->codec_id) == nullptr)
            return false;
        // The last packet may be the cut-off end of a copy (not every
        // container says so), which paints only part of its picture: the
        // rest is zeros whichever way it is reached.
        lastLabel_ = table_->PacketCount() - 1;
        unpacker_ = std::make_unique<PackedPictures>(par_.get());
        keyProbe_ = std::make_unique<KeyProbe>(par_.get());
        packet_.reset(av_packet_alloc());
        decoded_.reset(av_frame_alloc());
        if (!packet_ || !decoded_)
            return false;
        const unsigned flags = format()->iformat->flags;
        byteSeeks_ = (flags & AVFMT_TS_DISCONT) && !(flags & AVFMT_NO_BYTE_SEEK);
        // Positions are computed by callers at the rate their media type
        // states, a 32-bit float.
        positionRate_ = double(float(info_.frameRate));
        stride_ = (3 * uint32_t(info_.width) + 3) & ~3u;
        return true;
    }

    // The file's other streams are not read.
    void discardOtherStreams()
    {
        for (unsigned i = 0; i < format()->nb_streams; ++i)
            if (int(i) != index_)
                format()->streams[i]->discard = AVDISCARD_ALL;
    }

    // The file opened again, for this decoder alone, at its start, and
    // held.
    bool openOwnDemuxer()
    {
        FormatPtr own = OpenMediaFile(path_);
        if (!own || own->nb_streams <= unsigned(std::max(index_, 0)))
            return false;
        demuxer_ = std::make_shared<SharedDemuxer>(std::move(own));
        bool moved = false;
        demuxer_->TryUse(user_, &moved);  // nobody else has it
        if (index_ >= 0)
            discardOtherStreams();
        return true;
    }

    // Takes the shared demultiplexer for one read; false when it cannot be
    // had. Where another decoder moved it since this one's last read,
    // decoding lands anew; reads in order that keep finding it moved, or
    // finding it busy on another thread, make this decoder open the file
    // for itself.
    bool hold(int64_t index)
    {
        const bool inOrder = index == lastTaken_ + 1;
        bool moved = false;
        bool shared = demuxer_->TryUse(user_, &moved);
        if (shared && moved && inOrder && ++interruptions_ >= kInterruptedReads) {
            demuxer_->EndUse();
            shared = false;
        }
        if (!shared && !openOwnDemuxer())
            return false;
        demuxer_->ReadBy(user_);
        if (shared && !moved) {
            if (inOrder)
                interruptions_ = 0;
            return true;
        }
        // Where decoding stands is no longer where the demultiplexer does,
        // which is at its start when it is this decoder's own.
        atStart_ = !shared;
        landed_ = false;
        pending_ = false;
        av_packet_unref(packet_.get());
        return true;
    }

    int64_t startOf(int64_t index) const
    {
        return positionRate_ > 0 ? unitsOf(double(index) / positionRate_) : 0;
    }

    // The picture of frame index (null for a black frame), and the next
    // read moves on to the frame after it; false when it cannot be given.
    bool take(int64_t index, const AVFrame** picture)
    {
        if (index < 0 || index >= table_->FrameCount())
            return false;
        const int32_t rank = table_->RankOfFrame(index);
        if (rank >= 0) {
            if (!hold(index))
                return false;
            *picture = pictureOf(rank);
            demuxer_->EndUse();
            if (*picture == nullptr)
                return false;
        } else {
            *picture = nullptr;
        }
        lastTaken_ = index;
        next_ = index + 1;
        return true;
    }

    // ------------------------------------------------------------ pictures

    enum class Outcome { Got, Passed, NotReached };

    const AVFrame* pictureOf(int32_t rank)
    {
        if (shown_ && shownRank_ == rank)
            return shown_.get();  // an empty chunk repeats it
        if (!table_->OrderKnown(rank))
            learnOrderOf(rank);  // ranks fill their group's packets' places
        // The last packet may be the cut-off end of a copy, whose missing
        // parts a decoder fills from the pictures before it: it is decoded
        // after the same pictures as when it is read in order, from a key
        // frame before its own (on frame threads, from a later start, it
        // is filled otherwise).
        const int before = table_->PacketOfRank(rank) == table_->PacketCount() - 1 ? 1 : 0;
        const bool startedEarlyEnough = before == 0 || landingKey_ <= table_->KeyFor(rank, before);
        if (held_ && heldRank_ == rank && startedEarlyEnough) {
            shown_ = std::move(held_);
            shownRank_ = rank;
            return shown_.get();
        }
        // Decoding on reaches the picture when the key frame it needs is
        // not ahead of the packets read and no later picture came out yet.
        const bool onward = landed_ && startedEarlyEnough && table_->KeyFor(rank) <= nextPacket_ &&
                            lastRank_ < rank && !(held_ && heldRank_ > rank);
        if (onward) {
            const Outcome outcome = decodeUntil(rank);
            if (outcome == Outcome::Got)
                return shown_.get();
            if (outcome == Outcome::Passed)
                return nullptr;  // later pictures came out instead: it does not decode
        }
        for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
            if (!land(startFor(rank, attempt + before)))
                return nullptr;
            const Outcome outcome = decodeUntil(rank);
            if (outcome == Outcome::Got)
                return shown_.get();
            // A picture that came out of no decoding from this key frame (a
            // group that leans on the one before without saying so; a
            // decoder that loses the last picture of a group it started in)
            // is tried again from an earlier one; one that the decoder
            // passed over does not decode.
            if (outcome == Outcome::Passed && firstRankSinceLanding_ <= rank)
                return nullptr;
        }
        return nullptr;
    }

    Outcome decodeUntil(int32_t rank)
    {
        if (held_ && heldRank_ > rank)
            return Outcome::Passed;
        held_.reset();  // a picture before the one asked for, no longer wanted
        patienceLimit_ = table_->PacketOfRank(rank) + kPatience;
        for (;;) {
            int32_t got = -1;
            FramePtr picture = nextPicture(&got);
            if (!picture)
                return Outcome::NotReached;
            if (got < rank)
                continue;
            if (got > rank) {
                held_ = std::move(picture);
                heldRank_ = got;
                return Outcome::Passed;
            }
            shown_ = std::move(picture);
            shownRank_ = rank;
            return Outcome::Got;
        }
    }

    // The next picture out of the decoder, and its rank; null at the end,
    // or when packets past the patience limit would have to be sent.
    FramePtr nextPicture(int32_t* rank)
    {
        for (;;) {
            const int got = avcodec_receive_frame(codec_.get(), decoded_.get());
            if (got == 0) {
                FramePtr out(av_frame_alloc());
                if (!out)
                    return nullptr;
                av_frame_move_ref(out.get(), decoded_.get());
                *rank = rankOf(out.get());
                lastRank_ = *rank;
                if (firstRankSinceLanding_ < 0)
                    firstRankSinceLanding_ = *rank;
                return out;
            }
            if (got == AVERROR_EOF)
                return nullptr;
            // Another error is a packet that did not decode; frame threads
            // tell it a call or more after it was sent, while the end is
            // drained too: the pictures after it still come.
            if (drained_) {
                if (got == AVERROR(EAGAIN) || ++drainErrors_ > kPatience)
                    return nullptr;
                continue;
            }
            if (nextPacket_ > patienceLimit_)
                return nullptr;
            const int32_t label = readPacket();
            if (label < 0) {
                drained_ = true;
                drainErrors_ = 0;
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            sendPacket(label);
        }
    }

    // A picture's rank: from the packet it came from, where ranks are known;
    // else counted on from the key frame decoding started at, whose leading
    // pictures (which lean on the group before) are not counted: -1.
    int32_t rankOf(const AVFrame* picture) const
    {
        const int64_t label = picture->pts;
        if (table_->RanksKnown() && label >= 0 && label < table_->PacketCount())
            return table_->RankOfPacket(int32_t(label));
        if (lastRank_ >= 0)
            return lastRank_ + 1;
        if (label > landingKey_ && label <= landingKey_ + table_->LeadingPictures(landingKey_))
            return -1;
        return table_->KeyRank(landingKey_);
    }

    void sendPacket(int32_t label)
    {
        packet_->pts = label;
        packet_->dts = label;
        unpacker_->Unpack(packet_.get());
        avcodec_send_packet(codec_.get(), packet_.get());  // a damaged packet is skipped
        av_packet_unref(packet_.get());
    }

    // The next packet of the stream into packet_, and its place in the
    // table; -1 at the end of the file.
    int32_t readPacket()
    {
        if (nextPacket_ < table_->PacketCount() && !table_->OrderKnown(nextPacket_))
            learnOrderOf(nextPacket_);
        if (pending_) {
            pending_ = false;
            return nextPacket_ - 1;
        }
        if (!readStreamPacket())
            return -1;
        const int32_t found = table_->Find(*packet_, nextPacket_);
        const int32_t label = found >= 0 ? found : nextPacket_;
        nextPacket_ = label + 1;
        return label;
    }

    // The stream's next packet into packet_; false at the end of the file.
    // Whatever packet_ held (a packet read ahead and no longer wanted) is let
    // go first.
    bool readStreamPacket()
    {
        av_packet_unref(packet_.get());
        for (;;) {
            if (av_read_frame(format(), packet_.get()) < 0)
                return false;
            if (packet_->stream_index == index_ && packet_->size > 0)
                return true;
            av_packet_unref(packet_.get());
        }
    }

    // ------------------------------------------------------ learning order

    // Learns the presentation order of the group of pictures that holds
    // packet i from its packets' time stamps, read without decoding; the
    // demultiplexer then goes back to where decoding had read to. Where the
    // stamps cannot be believed (missing or repeated, or shown before the
    // group ahead of it ends: clips spliced without new times), the group is
    // decoded once and the order in which its pictures come out is kept.
    void learnOrderOf(int32_t i)
    {
        const int32_t resumeAt = pending_ ? nextPacket_ - 1 : nextPacket_;
        pending_ = false;
        const int32_t start = table_->GroupStart(i);
        const int32_t end = table_->GroupEnd(i);
        // The group ahead is read too, for its last presentation time.
        const int32_t from = start > 0 ? table_->GroupStart(start - 1) : 0;
        std::vector<int64_t> pts;
        std::vector<PacketPtr> group;
        if (reach(from)) {
            do {
                pts.push_back(packet_->pts);
                if (from + int32_t(pts.size()) > start)
                    group.emplace_back(av_packet_clone(packet_.get()));
                av_packet_unref(packet_.get());
            } while (from + int32_t(pts.size()) < end && readStreamPacket());
        }
        std::vector<int64_t> order(pts.begin() + std::min<std::ptrdiff_t>(start - from, std::ptrdiff_t(pts.size())),
                                   pts.end());
        if (!stampsBelievable(pts, std::size_t(start - from)))
            order = decodedOrder(group);
        table_->LearnOrder(start, order);
        if (landed_ && resumeAt < table_->PacketCount()) {
            pending_ = reach(resumeAt);
            landed_ = pending_;
        }
    }

    // Presentation times of two groups in decoding order, the second from
    // `second` on: none repeated, and the second group shown after the first.
    static bool stampsBelievable(std::vector<int64_t> pts, std::size_t second)
    {
        const auto split = pts.begin() + std::ptrdiff_t(std::min(second, pts.size()));
        if (split != pts.begin() && split != pts.end() &&
            *std::min_element(split, pts.end()) <= *std::max_element(pts.begin(), split))
            return false;
        std::sort(pts.begin(), pts.end());
        return std::adjacent_find(pts.begin(), pts.end()) == pts.end();
    }

    // The order in which a group's pictures come out of a decoder started
    // at its key frame, as times to sort by; pictures that do not come out
    // (leading pictures, which lean on the group before) come first.
    std::vector<int64_t> decodedOrder(std::vector<PacketPtr>& group)
    {
        std::vector<int64_t> order(group.size());
        for (std::size_t j = 0; j < group.size(); ++j)
            order[j] = INT64_MIN / 2 + int64_t(j);
        if (!probe_ && !(probe_ = OpenBoundedDecoder(par_.get())))
            return order;
        if (!probed_ && !(probed_ = FramePtr(av_frame_alloc())))
            return order;
        avcodec_flush_buffers(probe_.get());
        int64_t shown = 0;
        auto take = [&] {
            while (avcodec_receive_frame(probe_.get(), probed_.get()) == 0) {
                const int64_t label = probed_->pts;
                if (label >= 0 && label < int64_t(order.size()))
                    order[std::size_t(label)] = shown++;
                av_frame_unref(probed_.get());
            }
        };
        for (std::size_t j = 0; j < group.size(); ++j) {
            if (!group[j])
                continue;
            group[j]->pts = int64_t(j);
            group[j]->dts = int64_t(j);
            avcodec_send_packet(probe_.get(), group[j].get());
            take();
        }
        avcodec_send_packet(probe_.get(), nullptr);
        take();
        avcodec_flush_buffers(probe_.get());
        return order;
    }

    // ------------------------------------------------------------- landing

    // Makes key the next packet decoded, from a flushed decoder.
    bool land(int32_t key)
    {
        if (!codec_ && !(codec_ = OpenBoundedDecoder(par_.get(), &lastLabel_, true)))
            return false;
        avcodec_flush_buffers(codec_.get());
        unpacker_->Reset();
        held_.reset();
        drained_ = false;
        lastRank_ = -1;
        firstRankSinceLanding_ = -1;
        landingKey_ = key;
        landed_ = false;
        pending_ = false;
        if (!reach(key))
            return false;
        landed_ = true;
        sendPacket(key);
        return true;
    }

    // Reads packet key into packet_: the demultiplexer is moved near it
    // (unless it has read nothing yet and key is the first packet), and
    // packets before it are read past. A packet that carries neither time
    // stamps nor a byte position (an MPEG program stream's, now and then) is
    // found as the packets after the last one that can be told apart.
    bool reach(int32_t key)
    {
        const int32_t anchor = table_->KnownAtOrBefore(key);
        if (anchor > 0 || (anchor == 0 && !atStart_))
            moveNear(anchor);
        atStart_ = false;
        if (anchor < 0) {
            rewind();
            if (!readStreamPacket())
                return false;
        } else if (!reachKnown(anchor)) {
            return false;
        }
        for (int32_t at = std::max(anchor, 0); at < key; ++at) {
            av_packet_unref(packet_.get());
            if (!readStreamPacket() || !table_->SizeMatches(*packet_, at + 1))
                return false;
        }
        nextPacket_ = key + 1;
        return true;
    }

    // Reads packet key, which time stamps or position tell apart, into
    // packet_ from where the demultiplexer stands.
    bool reachKnown(int32_t key)
    {
        bool rewound = false;
        for (;;) {
            if (!readStreamPacket()) {
                if (rewound)
                    return false;
                rewind();
                rewound = true;
                continue;
            }
            if (table_->Matches(*packet_, key))
                return true;
            const bool overshot = table_->After(*packet_, key);
            av_packet_unref(packet_.get());
            if (overshot) {
                if (rewound)
                    return false;
                rewind();
                rewound = true;
            }
        }
    }

    // ---------------------------------------------------- key candidates

    // The key frame to land on for the picture of rank, `earlier` key frames
    // back; a candidate the table cannot vouch for is first decoded alone.
    int32_t startFor(int32_t rank, int earlier)
    {
        int32_t window = kFirstWindow;
        for (;;) {
            const int32_t key = table_->KeyFor(rank, earlier);
            if (!table_->Unconfirmed(key))
                return key;
            learnKeysUpTo(key, window);
            window *= 2;
        }
    }

    // Decodes each untried candidate of the `window` packets up to key alone
    // and tells the table which start a picture: in one pass through the
    // file, and windows that double until one holds a key frame, so a seek
    // costs at most a decode of the pictures since the last key frame.
    void learnKeysUpTo(int32_t key, int32_t window)
    {
        landed_ = false;  // the decoder no longer follows the demultiplexer
        pending_ = false;
        const int32_t from = std::max(0, key - window + 1);
        const std::vector<int32_t> untried = table_->UnconfirmedBetween(from, key);
        std::vector<bool> starts(untried.size(), false);
        bool read = reach(untried.front());
        int32_t label = untried.front();
        for (std::size_t i = 0; i < untried.size(); ++i) {
            while (read && label < untried[i]) {
                av_packet_unref(packet_.get());
                label = readPacket();
                read = label >= 0;
            }
            // What cannot be read cannot be started at.
            starts[i] = read && label == untried[i] && keyProbe_->StartsAPicture(*packet_);
        }
        av_packet_unref(packet_.get());
        // What the table learns of a candidate, it learns whole.
        for (std::size_t i = 0; i < untried.size(); ++i)
            table_->Confirm(untried[i], starts[i],
                            starts[i] && table_->LearnsLeading() ? leadingPicturesAfter(untried[i]) : 0);
    }

    // How many B pictures follow key frame key before the next picture that
    // is not one (in an AVI of packed MPEG-4, once unpacked): the pictures
    // shown before it that lean on the group before.
    int32_t leadingPicturesAfter(int32_t key)
    {
        const AVCodecParameters* par = par_.get();
        PackedPictures unpacker(par);
        ParserPtr parser(av_parser_init(par->codec_id));
        CodecPtr parsing(avcodec_alloc_context3(nullptr));
        if (!parser || !parsing || avcodec_parameters_to_context(parsing.get(), par) < 0 || !reach(key))
            return 0;
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        auto typeOf = [&]() {
            unpacker.Unpack(packet_.get());
            uint8_t* out = nullptr;
            int outSize = 0;
            av_parser_parse2(parser.get(), parsing.get(), &out, &outSize, packet_->data, packet_->size,
                             AV_NOPTS_VALUE, AV_NOPTS_VALUE, packet_->pos);
            return parser->pict_type;
        };
        typeOf();  // the key frame, which the parser reads the stream's headers before
        int32_t count = 0;
        while (count < kPatience && readStreamPacket() && typeOf() == AV_PICTURE_TYPE_B)
            ++count;
        av_packet_unref(packet_.get());
        return count;
    }

    void moveNear(int32_t key)
    {
        ++seeks_;
        const FrameTable::Packet& p = table_->PacketAt(key);
        if (byteSeeks_) {
            // A packet or two before the key frame, so that the stream's
            // parser has found its footing by the key frame.
            for (int32_t i = key - kPacketsBeforeKey; i >= 0 && i > key - kPatience; --i) {
                const int64_t pos = table_->PacketAt(i).pos;
                if (pos >= 0 && av_seek_frame(format(), -1, pos, AVSEEK_FLAG_BYTE) >= 0)
                    return;
            }
            rewind();
            return;
        }
        const int64_t ts = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
        if (ts == AV_NOPTS_VALUE || av_seek_frame(format(), index_, ts, AVSEEK_FLAG_BACKWARD) < 0)
            rewind();
    }

    // Back to the stream's first packet.
    void rewind()
    {
        if (byteSeeks_ && av_seek_frame(format(), -1, 0, AVSEEK_FLAG_BYTE) >= 0)
            return;
        const FrameTable::Packet& first = table_->PacketAt(0);
        const int64_t ts = first.dts != AV_NOPTS_VALUE ? first.dts : first.pts;
        if (ts != AV_NOPTS_VALUE && av_seek_frame(format(), index_, ts, AVSEEK_FLAG_BACKWARD) >= 0)
            return;
        if (avformat_seek_file(format(), index_, INT64_MIN, INT64_MIN, INT64_MIN, 0) >= 0)
            return;
        av_seek_frame(format(), -1, 0, AVSEEK_FLAG_BYTE);
    }

    // ---------------------------------------------------------- conversion

    // The one conversion of a picture into packed RGB rows, written into a
    // padded frame; a black frame (null) is zeros.
    bool convert(const AVFrame* f)
    {
        if (!rgb_ && !(rgb_ = paddedFrame(AV_PIX_FMT_RGB24)))
            return false;
        if (f == nullptr) {
            for (int y = 0; y < info_.height; ++y)
                std::memset(rgb_->data[0] + std::ptrdiff_t(y) * rgb_->linesize[0], 0, 3 * std::size_t(info_.width));
            return true;
        }
        return scale(f, rgb_->data[0], rgb_->linesize[0]);
    }

    // libswscale 6 writes converted rows in whole groups of 16 pixels: past
    // a row's end, or short of it, unless the width is a multiple of 16.
    // Only then does it convert straight into the caller's rows.
    static bool convertsInPlace(int width)
    {
#if LIBSWSCALE_VERSION_MAJOR == 6
        return width % 16 == 0;
#else
        (void)width;
        return false;
#endif
    }

    // The conversion itself: the same call and flags whichever way a frame
    // is read, so both give the same bytes (10-bit pictures too).
    // A picture of another size than the stream's first (the stream
    // changed size) is scaled to the first's, as ffmpeg's own raw output
    // does, in the same call.
    bool scale(const AVFrame* f, uint8_t* rows, int rowStride)
    {
        scaler_.reset(sws_getCachedContext(scaler_.release(), f->width, f->height, AVPixelFormat(f->format),
                                           info_.width, info_.height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr,
                                           nullptr, nullptr));
        uint8_t* destination[4] = {rows, nullptr, nullptr, nullptr};
        const int strides[4] = {rowStride, 0, 0, 0};
        return scaler_ && sws_scale(scaler_.get(), f->data, f->linesize, 0, f->height, destination, strides) ==
                              info_.height;
    }

    // The converted picture with red and blue swapped, into a frame of the
    // same kind: a reordering of bytes, so both layouts hold the same values.
    bool swapToBgr()
    {
        if (!bgr_ && !(bgr_ = paddedFrame(AV_PIX_FMT_BGR24)))
            return false;
        swapper_.reset(sws_getCachedContext(swapper_.release(), info_.width, info_.height, AV_PIX_FMT_RGB24,
                                            info_.width, info_.height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                            nullptr));
        return swapper_ && sws_scale(swapper_.get(), rgb_->data, rgb_->linesize, 0, info_.height, bgr_->data,
                                     bgr_->linesize) == info_.height;
    }

    // A frame of the stream's size that FFmpeg allocates with the room the
    // scaler's vector code writes past a row's end; null when it cannot.
    FramePtr paddedFrame(AVPixelFormat format) const
    {
        FramePtr frame(av_frame_alloc());
        if (!frame)
            return nullptr;
        frame->format = format;
        frame->width = info_.width;
        frame->height = info_.height;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return nullptr;
        return frame;
    }

    // The demultiplexer's context, used while it is held.
    AVFormatContext* format() const { return demuxer_->Format(); }

    const uint8_t* rgbRow(std::size_t y) const { return rgb_->data[0] + std::ptrdiff_t(y) * rgb_->linesize[0]; }

    std::string path_;
    uint64_t user_ = 0;  // of the demultiplexer
    std::shared_ptr<SharedDemuxer> demuxer_;
    int interruptions_ = 0;  // reads in order in a row that found it moved
    ParametersPtr par_;      // the stream's, as it was opened
    CodecPtr codec_;  // opened at the first landing
    std::unique_ptr<PackedPictures> unpacker_;
    std::unique_ptr<KeyProbe> keyProbe_;  // decodes key-frame candidates alone
    CodecPtr probe_;                      // decodes a group whose order its stamps cannot tell
    FramePtr probed_;
    PacketPtr packet_;
    FramePtr decoded_;
    ScalerPtr scaler_;
    ScalerPtr swapper_;
    FramePtr rgb_;  // what the scaler writes into
    FramePtr bgr_;  // what the swapper writes into
    std::shared_ptr<const FrameTable> table_;
    int index_ = -1;
    VideoFileInfo info_;
    double positionRate_ = 0;
    uint32_t stride_ = 0;
    bool byteSeeks_ = false;
    int64_t lastLabel_ = -1;  // the time stamp the last packet is sent with
    int seeks_ = 0;

    int64_t next_ = 0;  // the frame the next read delivers
    int64_t lastTaken_ = -2;  // the frame the last read delivered

    // Where decoding stands.
    bool atStart_ = true;   // nothing read from the demultiplexer yet
    bool landed_ = false;   // packets read are known by their place in the table
    bool pending_ = false;  // packet_ holds packet nextPacket_ - 1, read but not yet handed on
    bool drained_ = false;  // the decoder was sent the end of the stream
    int drainErrors_ = 0;   // errors the decoder gave since
    int32_t landingKey_ = 0;
    int32_t nextPacket_ = 0;     // place of the next packet read
    int32_t patienceLimit_ = 0;  // no packet past this one is read for the picture asked for
    int32_t lastRank_ = -1;      // of the last picture out of the decoder since landing
    int32_t firstRankSinceLanding_ = -1;

    FramePtr shown_;  // the last picture delivered
    int32_t shownRank_ = -1;
    FramePtr held_;  // a picture out of the decoder, later than the one asked for
    int32_t heldRank_ = -1;
    std::vector<uint8_t> bgrBits_;  // ReadFrame's frame without a destination
};

}  // namespace

std::unique_ptr<VideoFileDecoder> VideoFileDecoder::Open(const std::string& path)
{
    auto decoder = std::make_unique<FfmpegVideoFileDecoder>();
    if (!decoder->open(path))
        return nullptr;
    return decoder;
}

}  // namespace ffmpeg
