#include "frame_table.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>

#include "bounded_decoder.hpp"
#include "file_key.hpp"
#include "key_probe.hpp"
#include "packed_pictures.hpp"

namespace ffmpeg {

namespace {

// The number of index entries a stream's header gave, kept in its metadata:
// reading packets adds entries of its own, so only this number tells a file
// with an index from one whose index is missing.
constexpr const char* kHeaderIndexKey = "tx_header_index_entries";

int headerIndexEntries(const AVStream* st)
{
    const AVDictionaryEntry* entry = av_dict_get(st->metadata, kHeaderIndexKey, nullptr, 0);
    return entry ? std::atoi(entry->value) : 0;
}

bool isAvi(const AVFormatContext* format) { return std::strcmp(format->iformat->name, "avi") == 0; }

bool isMp4(const AVFormatContext* format)
{
    return std::strcmp(format->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") == 0;
}

bool isMatroska(const AVFormatContext* format) { return std::strcmp(format->iformat->name, "matroska,webm") == 0; }

// Where a packet's key-frame flag comes from. A flag is a claim: only a
// container that keeps one per packet (an AVI's whole index, an MP4's sync
// samples, Matroska's block flags) or FFmpeg's parser of the codec is taken
// at its word. Every picture of an intra-only codec is a key frame. Where
// neither exists, the demultiplexer's flag only names a candidate, which
// decoding must confirm.
enum class KeySource { Container, Parser, IntraOnly, Decoder };

// The codecs whose FFmpeg parser reads each picture's type; others (H.263,
// say) leave every packet looking like a key frame.
bool parserTellsKeys(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
        return true;
    default:
        return false;
    }
}

KeySource keySourceOf(const AVFormatContext* format, const AVCodecParameters* par, bool wholeAviIndex,
                      bool parserExists)
{
    parserExists = parserExists && parserTellsKeys(par->codec_id);
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
    if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY))
        return KeySource::IntraOnly;
    // An AVI's index flags the packed chunks of MPEG-4, not the pictures
    // they hold once unpacked: the parser of the unpacked pictures tells.
    const bool packed = PackedPictures::MayBePacked(par);
    if (isMatroska(format) || isMp4(format) || (isAvi(format) && wholeAviIndex && !(packed && parserExists)))
        return KeySource::Container;
    return parserExists ? KeySource::Parser : KeySource::Decoder;
}

// Smallest room an empty AVI chunk takes in the file: its header.
constexpr int64_t kEmptyChunkBytes = 8;

struct Collected {
    std::vector<FrameTable::Packet> packets;
    int64_t end = 0;  // where the last packet's bytes end
    bool usable = false;
};

// The packets of a container index that lists every frame the file holds;
// not usable when entries are missing (a copy cut inside its index, a
// recording whose header was never finished) or lie past the file's end.
// Index time stamps are decoding times.
Collected fromIndex(const AVFormatContext* format, AVStream* st, int64_t fileSize)
{
    Collected c;
    const int entries = avformat_index_get_entries_count(st);
    if (!(isAvi(format) || isMp4(format)) || entries <= 0 || headerIndexEntries(st) != entries)
        return c;
    c.packets.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (e == nullptr || e->pos < 0 || (fileSize > 0 && e->pos + e->size > fileSize))
            return {};
        FrameTable::Packet p;
        p.dts = e->timestamp;
        p.pos = e->pos;
        p.size = e->size;
        p.key = (e->flags & AVINDEX_KEYFRAME) != 0;
        c.packets.push_back(p);
        // AVI entries give a chunk's header, 8 bytes before its data.
        c.end = std::max<int64_t>(c.end, e->pos + (isAvi(format) ? 8 : 0) + e->size);
    }
    // An AVI's index must reach the length its header states (a file whose
    // index was cut short lists fewer chunks than it holds); an MP4's lists
    // every sample it states.
    const int64_t stated = st->nb_frames;
    const int64_t reached = isAvi(format) ? c.packets.back().dts + 1 : int64_t(c.packets.size());
    c.usable = stated <= 0 || reached >= stated;
    return c;
}

// The packets of a group of pictures longer than this are not kept to be
// decoded again (the cut-off last packet then counts as a frame that fails).
constexpr int64_t kMaxGroupBytes = int64_t(256) << 20;
// Where only decoding tells key frames, the last packets of the stream kept
// for that, at most.
constexpr int64_t kMaxTailBytes = int64_t(32) << 20;

// Which of a group of packets (from a key frame on) give a picture: each is
// sent under its place in the group, and the pictures that come out tell
// which did. drain: the group ends the stream.
std::vector<bool> picturesGiven(const AVCodecParameters* parameters, std::vector<PacketPtr>& group, bool drain)
{
    std::vector<bool> given(group.size(), true);
    CodecPtr codec = OpenBoundedDecoder(parameters);
    FramePtr picture(av_frame_alloc());
    if (!codec || !picture || group.empty())
        return given;
    given.assign(group.size(), false);
    auto take = [&] {
        while (avcodec_receive_frame(codec.get(), picture.get()) == 0) {
            if (picture->pts >= 0 && picture->pts < int64_t(given.size()))
                given[std::size_t(picture->pts)] = true;
            av_frame_unref(picture.get());
        }
    };
    for (std::size_t i = 0; i < group.size(); ++i) {
        AVPacket* packet = group[i].get();
        packet->pts = int64_t(i);
        packet->dts = int64_t(i);
        avcodec_send_packet(codec.get(), packet);
        take();
    }
    if (drain) {
        avcodec_send_packet(codec.get(), nullptr);
        take();
    }
    return given;
}

bool lastGivesPicture(const AVCodecParameters* parameters, std::vector<PacketPtr>& group)
{
    return group.empty() || picturesGiven(parameters, group, true).back();
}

// Drops the packets of tail before the last one (but its last) that starts a
// picture of its own, decoding them alone from the end back.
void fromLastKeyFrame(const AVCodecParameters* parameters, std::vector<PacketPtr>& tail)
{
    KeyProbe probe(parameters);
    for (std::size_t i = tail.size() >= 2 ? tail.size() - 1 : 0; i-- > 0;)
        if (probe.StartsAPicture(*tail[i])) {
            tail.erase(tail.begin(), tail.begin() + std::ptrdiff_t(i));
            return;
        }
}

// Packets read past a change of picture size, after which a picture held
// back for reordering before it would have come out.
constexpr std::size_t kPacketsPastSizeChange = 16;

// A change of picture size inside the stream, with the packets from the
// key frame before it on: a decoder may drop the pictures it still held
// back for reordering when the size changes (FFmpeg's MPEG-2 decoder drops
// one), and only decoding them tells.
struct SizeChange {
    int32_t groupStart = 0;  // decode index of the key frame before it
    int32_t at = 0;          // decode index of the first packet of the new size
    std::vector<PacketPtr> packets;
};

// Marks the packets before each size change whose pictures the decoder
// drops there; the leading pictures of the key frame decoding started at
// (which lean on pictures not decoded here) are not judged.
void markDroppedAtSizeChanges(const AVCodecParameters* par, std::vector<SizeChange>& changes,
                              std::vector<FrameTable::Packet>& packets)
{
    for (SizeChange& change : changes) {
        const std::vector<bool> given = picturesGiven(par, change.packets, false);
        int32_t judged = change.groupStart + 1;
        while (judged < change.at && packets[std::size_t(judged)].bidirectional)
            ++judged;
        for (int32_t i = judged; i < change.at; ++i)
            if (!given[std::size_t(i - change.groupStart)])
                packets[std::size_t(i)].dropped = true;
        // The key frame's own picture too: it may be the one held back.
        if (!given[0])
            packets[std::size_t(change.groupStart)].dropped = true;
    }
}

// Whether the stream's id names it alone, so that a demultiplexer of its own
// (which numbers streams as it meets them, in MPEG program streams) finds it.
bool idIsUnique(const AVFormatContext* format, int index)
{
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != index && format->streams[i]->id == format->streams[index]->id)
            return false;
    return true;
}

// The packets of the stream, read through once through a demultiplexer of
// the file's own, so that the caller's stays where it is. Packed MPEG-4
// pictures are unpacked first, so that each packet holds one picture.
Collected byReading(const std::string& path, const AVFormatContext* probed, int index, bool wholeAviIndex)
{
    Collected c;
    FormatPtr format = OpenHeader(path, probed->iformat);
    if (!format)
        return c;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return c;
    // An AVI stores decoding order only (what times FFmpeg gives its packets
    // are guesses). Packets are parsed for their picture type where key
    // frames or reordered pictures need it.
    const bool decodingOrderOnly = isAvi(probed);
    const AVCodecParameters* par = probed->streams[index]->codecpar;
    ParserPtr parser(av_parser_init(par->codec_id));
    const KeySource keys = keySourceOf(probed, par, wholeAviIndex, parser != nullptr);
    CodecPtr parsing(avcodec_alloc_context3(nullptr));
    if ((par->video_delay > 0 || keys == KeySource::Parser) && parser && parsing &&
        avcodec_parameters_to_context(parsing.get(), par) >= 0)
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    else
        parser.reset();
    PackedPictures unpacker(par);
    const bool byId = idIsUnique(probed, index);
    bool lastCutShort = false;
    // The packets since the last key frame, to decode the last one again.
    std::vector<PacketPtr> group;
    int64_t groupBytes = 0;
    int32_t groupStart = 0;
    std::vector<SizeChange> sizeChanges;
    int lastWidth = 0, lastHeight = 0;
    const int id = probed->streams[index]->id;
    // Streams a demultiplexer adds while reading (MPEG) are judged packet by
    // packet, not by a list taken before.
    auto wanted = [&](int streamIndex) {
        if (streamIndex < 0 || unsigned(streamIndex) >= format->nb_streams)
            return false;
        return byId ? format->streams[streamIndex]->id == id : streamIndex == index;
    };
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (!wanted(int(i)))
            format->streams[i]->discard = AVDISCARD_ALL;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (wanted(packet->stream_index) && packet->size > 0 && c.packets.size() < std::size_t(INT32_MAX)) {
            // What the demultiplexer gives, as it gives it when seeking.
            FrameTable::Packet p;
            p.pts = decodingOrderOnly ? AV_NOPTS_VALUE : packet->pts;
            p.dts = packet->dts;
            p.pos = packet->pos;
            p.size = packet->size;
            const bool flagged = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            lastCutShort = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            if (packet->pos >= 0)
                c.end = std::max<int64_t>(c.end, packet->pos + packet->size);
            // What the decoder is given.
            unpacker.Unpack(packet.get());
            bool parsedKey = false;
            if (parser) {
                uint8_t* out = nullptr;
                int outSize = 0;
                av_parser_parse2(parser.get(), parsing.get(), &out, &outSize, packet->data, packet->size,
                                 AV_NOPTS_VALUE, AV_NOPTS_VALUE, packet->pos);
                p.bidirectional = parser->pict_type == AV_PICTURE_TYPE_B;
                parsedKey = parser->key_frame == 1 || (parser->key_frame == -1 && parser->pict_type == AV_PICTURE_TYPE_I);
                if (parser->width > 0 && parser->height > 0) {
                    if (lastWidth > 0 && (parser->width != lastWidth || parser->height != lastHeight) &&
                        !group.empty()) {
                        SizeChange change{groupStart, int32_t(c.packets.size()), {}};
                        for (const PacketPtr& held : group)
                            if (PacketPtr kept{av_packet_clone(held.get())})
                                change.packets.push_back(std::move(kept));
                        if (change.packets.size() == group.size())
                            sizeChanges.push_back(std::move(change));
                    }
                    lastWidth = parser->width;
                    lastHeight = parser->height;
                }
            }
            p.key = keys == KeySource::IntraOnly || (keys == KeySource::Container && flagged) ||
                    (keys == KeySource::Parser && parsedKey);
            p.candidate = keys == KeySource::Decoder && flagged;
            const int32_t place = int32_t(c.packets.size());
            c.packets.push_back(p);
            if (p.key || groupBytes > kMaxGroupBytes) {
                group.clear();
                groupBytes = 0;
                groupStart = place;
            }
            // Without key frames known, the stream's last packets are kept.
            while (keys == KeySource::Decoder && groupBytes > kMaxTailBytes && !group.empty()) {
                groupBytes -= group.front()->size;
                group.erase(group.begin());
                ++groupStart;
            }
            for (SizeChange& change : sizeChanges)
                if (change.packets.size() < std::size_t(change.at - change.groupStart) + kPacketsPastSizeChange)
                    if (PacketPtr kept{av_packet_clone(packet.get())})
                        change.packets.push_back(std::move(kept));
            PacketPtr kept(av_packet_clone(packet.get()));
            if (kept) {
                groupBytes += kept->size;
                group.push_back(std::move(kept));
            }
        }
        av_packet_unref(packet.get());
    }
    // The last packet of a copy cut short holds part of a picture: it is a
    // frame of the file only if that part gives a picture.
    if (keys == KeySource::Decoder && lastCutShort)
        fromLastKeyFrame(par, group);
    if (lastCutShort && !lastGivesPicture(par, group))
        c.packets.pop_back();
    markDroppedAtSizeChanges(par, sizeChanges, c.packets);
    c.usable = true;
    return c;
}

// Empty chunks after an AVI's last picture have no packet: they are counted
// in the file, as the empty chunk headers of the stream that follow that
// picture's chunk, as many as the header's length allows.
int64_t trailingEmptyChunks(const std::string& path, const AVStream* st, int64_t lastChunk, int64_t dataEnd)
{
    if (st->nb_frames <= lastChunk + 1 || dataEnd <= 0 || st->id < 0 || st->id > 99)
        return 0;
    std::ifstream in(path, std::ios::binary);
    in.seekg(dataEnd + (dataEnd & 1));  // chunks start on even bytes
    const char tens = char('0' + st->id / 10), units = char('0' + st->id % 10);
    const int64_t most = st->nb_frames - (lastChunk + 1);
    int64_t count = 0;
    unsigned char header[8];
    while (count < most && in.read(reinterpret_cast<char*>(header), sizeof header)) {
        const bool emptyChunk = header[0] == tens && header[1] == units && header[2] == 'd' &&
                                (header[3] == 'b' || header[3] == 'c') &&
                                (header[4] | header[5] | header[6] | header[7]) == 0;
        if (!emptyChunk)
            break;
        ++count;
    }
    return count;
}

struct Tabled {
    int stream = -1;
    std::shared_ptr<const FrameTable> table;
};

LastOfFile<Tabled>& lastTable()
{
    static LastOfFile<Tabled> last;
    return last;
}

bool allHavePts(const std::vector<FrameTable::Packet>& packets)
{
    return std::all_of(packets.begin(), packets.end(), [](const auto& p) { return p.pts != AV_NOPTS_VALUE; });
}

// Whether the time stamps can be believed: decoding times that rise,
// presentation times that no two packets share, and no picture after a key
// frame shown before one ahead of it. Streams joined end to end start their
// times again; some muxers write decoding times that go back.
bool stampsFollowDecoding(const std::vector<FrameTable::Packet>& packets)
{
    int64_t lastDts = AV_NOPTS_VALUE;
    std::vector<int64_t> pts;
    pts.reserve(packets.size());
    for (const FrameTable::Packet& p : packets) {
        if (p.dts != AV_NOPTS_VALUE) {
            if (lastDts != AV_NOPTS_VALUE && p.dts <= lastDts)
                return false;
            lastDts = p.dts;
        }
        if (p.pts != AV_NOPTS_VALUE)
            pts.push_back(p.pts);
    }
    std::sort(pts.begin(), pts.end());
    if (std::adjacent_find(pts.begin(), pts.end()) != pts.end())
        return false;
    // Every picture from a key frame on is shown after every picture before
    // it (clips spliced without new times overlap there).
    std::vector<int64_t> laterLeast(packets.size() + 1, INT64_MAX);
    for (std::size_t i = packets.size(); i-- > 0;)
        laterLeast[i] = std::min(laterLeast[i + 1], packets[i].pts != AV_NOPTS_VALUE ? packets[i].pts : INT64_MAX);
    int64_t mostSoFar = INT64_MIN;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].key && i > 0 && laterLeast[i] <= mostSoFar)
            return false;
        if (packets[i].pts != AV_NOPTS_VALUE)
            mostSoFar = std::max(mostSoFar, packets[i].pts);
    }
    return true;
}

bool positionsRise(const std::vector<FrameTable::Packet>& packets)
{
    for (std::size_t i = 0; i < packets.size(); ++i)
        if (packets[i].pos < 0 || (i > 0 && packets[i].pos <= packets[i - 1].pos))
            return false;
    return true;
}

}  // namespace

void NoteHeaderIndexes(AVFormatContext* format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* st = format->streams[i];
        av_dict_set_int(&st->metadata, kHeaderIndexKey, avformat_index_get_entries_count(st), 0);
    }
}

std::shared_ptr<const FrameTable> FrameTable::Of(const std::string& path, AVFormatContext* format, int index)
{
    FileKey key;
    const bool known = KeyOfFile(path.c_str(), &key);
    std::shared_ptr<const FrameTable> table;
    if (known && lastTable().use(key, [&](const Tabled& t) {
            if (t.stream != index)
                return false;
            table = t.table;
            return true;
        }))
        return table;

    AVStream* st = format->streams[index];
    const int64_t fileSize = format->pb ? avio_size(format->pb) : -1;
    const bool reorders = st->codecpar->video_delay > 0;
    Collected c = fromIndex(format, st, fileSize);
    const bool wholeAviIndex = isAvi(format) && c.usable;
    // A container index is enough where it gives key frames the decoder
    // can start at and no picture needs unpacking first.
    // An MP4's sample table serves pictures that reorder too: their order
    // is learnt a group at a time, when a reader first needs it.
    // So does an AVI's whole index of MPEG-4 chunks, which may be packed:
    // the chunks it flags as key frames are candidates (an empty chunk
    // after a packed one is flagged too), and a reader learns, when it
    // first lands near one, whether it starts a picture and how many B
    // pictures after it are shown before it.
    const bool packedAvi = wholeAviIndex && PackedPictures::MayBePacked(st->codecpar);
    const bool indexServes =
        c.usable && (packedAvi || ((!reorders || isMp4(format)) && !PackedPictures::MayBePacked(st->codecpar)));
    if (packedAvi)
        for (FrameTable::Packet& p : c.packets) {
            p.candidate = p.key;
            p.key = false;
        }
    auto order = reorders ? (indexServes && !packedAvi ? FrameTable::Order::ByGroups : FrameTable::Order::Counted)
                          : FrameTable::Order::Decoding;
    bool positionsIdentify = false;
    if (!indexServes) {
        c = byReading(path, format, index, wholeAviIndex);
        const bool stamped = stampsFollowDecoding(c.packets);
        if (!isAvi(format) && stamped && allHavePts(c.packets))
            order = FrameTable::Order::ByPts;
        // Where time stamps restart (files joined end to end) or go back,
        // they neither order nor name the packets: the byte positions do.
        positionsIdentify = !stamped && positionsRise(c.packets);
    }
    if (c.usable && !c.packets.empty()) {
        const bool chunks = isAvi(format);
        const FrameTable::Packet& last = c.packets.back();
        const int64_t trailing = chunks && last.dts != AV_NOPTS_VALUE ? trailingEmptyChunks(path, st, last.dts, c.end) : 0;
        table = std::make_shared<const FrameTable>(std::move(c.packets), order, chunks, trailing, fileSize,
                                                   positionsIdentify, packedAvi && reorders);
    }
    if (known)
        lastTable().keep(key, {index, table});
    return table;
}

FrameTable::FrameTable(std::vector<Packet> packets, Order order, bool chunksAreFrames, int64_t trailingChunks,
                       int64_t fileSize, bool positionsIdentify, bool leadingLearnt)
    : packets_(std::move(packets)), positionsIdentify_(positionsIdentify), leadingLearnt_(leadingLearnt)
{
    const int32_t n = int32_t(packets_.size());
    for (int32_t i = 0; i < n; ++i) {
        if (packets_[std::size_t(i)].key)
            keys_.push_back(i);
        else if (packets_[std::size_t(i)].candidate && i > 0)
            candidates_.push_back(i);
    }
    verdicts_.assign(candidates_.size(), 0);
    learntLeading_.assign(candidates_.size(), 0);
    std::vector<int32_t> shown;  // packets whose pictures come out, decoding order
    shown.reserve(std::size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        if (packets_[std::size_t(i)].dropped)
            dropped_.push_back(i);
        else
            shown.push_back(i);
    }
    if (order == Order::ByPts)
        std::stable_sort(shown.begin(), shown.end(), [&](int32_t a, int32_t b) {
            return packets_[std::size_t(a)].pts < packets_[std::size_t(b)].pts;
        });
    if (order == Order::ByGroups)
        groups_ = std::make_unique<GroupOrder>(keys_, n);
    else if (order == Order::ByPts || !dropped_.empty()) {
        packetOfRank_ = shown;
        rankOfPacket_.assign(std::size_t(n), -1);
        for (int32_t r = 0; r < int32_t(shown.size()); ++r)
            rankOfPacket_[std::size_t(shown[std::size_t(r)])] = r;
    }
    const int32_t pictures = int32_t(shown.size());
    ranksKnown_ = order != Order::Counted;
    if (!ranksKnown_) {
        leading_.reserve(keys_.size());
        for (int32_t key : keys_) {
            int32_t count = 0;
            for (int32_t i = key + 1; i < n && packets_[std::size_t(i)].bidirectional && !packets_[std::size_t(i)].key; ++i)
                ++count;
            leading_.push_back(count);
        }
    }

    // The frame each picture starts: its rank, or in an AVI its chunk. Each
    // picture takes at least one frame; gaps (empty chunks) are bounded by
    // the room such chunks take in the file.
    int64_t gapsLeft = fileSize > 0 ? fileSize / kEmptyChunkBytes : 0;
    std::vector<int64_t> firstFrame(static_cast<std::size_t>(pictures));
    int64_t next = 0;
    for (int32_t r = 0; r < pictures; ++r) {
        int64_t frame = next;
        if (chunksAreFrames) {
            const Packet& p = packets_[std::size_t(PacketOfRank(r))];
            const int64_t chunk = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
            if (chunk != AV_NOPTS_VALUE && chunk > next) {
                const int64_t gap = std::min(chunk - next, gapsLeft);
                gapsLeft -= gap;
                frame = next + gap;
            }
        }
        firstFrame[std::size_t(r)] = frame;
        next = frame + 1;
    }
    const int64_t frames = std::min<int64_t>(next + std::min(trailingChunks, gapsLeft), INT32_MAX);
    frameRank_.assign(std::size_t(frames), -1);
    for (int32_t r = 0; r < pictures; ++r) {
        const int64_t from = firstFrame[std::size_t(r)];
        const int64_t to = r + 1 < pictures ? firstFrame[std::size_t(r + 1)] : frames;
        for (int64_t f = from; f < to && f < frames; ++f)
            frameRank_[std::size_t(f)] = r;
    }
}

int32_t FrameTable::RankOfPacket(int32_t decodeIndex) const
{
    if (groups_)
        return groups_->RankOfPacket(decodeIndex);
    return rankOfPacket_.empty() ? decodeIndex : rankOfPacket_[std::size_t(decodeIndex)];
}

int32_t FrameTable::PacketOfRank(int32_t rank) const
{
    if (groups_)
        return groups_->PacketOfRank(rank);
    return packetOfRank_.empty() ? rank : packetOfRank_[std::size_t(rank)];
}

int32_t FrameTable::LeadingPictures(int32_t key) const
{
    if (leadingLearnt_) {
        const auto candidate = std::lower_bound(candidates_.begin(), candidates_.end(), key);
        if (candidate == candidates_.end() || *candidate != key)
            return 0;
        std::lock_guard guard(learnt_);
        return learntLeading_[std::size_t(candidate - candidates_.begin())];
    }
    if (leading_.empty())
        return 0;
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    return at != keys_.end() && *at == key ? leading_[std::size_t(at - keys_.begin())] : 0;
}

int32_t FrameTable::KeyRank(int32_t key) const
{
    if (ranksKnown_)
        return RankOfPacket(key);
    const auto droppedBefore = std::lower_bound(dropped_.begin(), dropped_.end(), key) - dropped_.begin();
    return key - int32_t(droppedBefore) + LeadingPictures(key);
}

int8_t FrameTable::verdictOf(std::size_t candidate) const
{
    std::lock_guard guard(learnt_);
    return verdicts_[candidate];
}

int32_t FrameTable::startAtOrBefore(int32_t decodeIndex) const
{
    const auto key = std::upper_bound(keys_.begin(), keys_.end(), decodeIndex);
    int32_t start = key == keys_.begin() ? -1 : *(key - 1);
    // A candidate counts until decoding refutes it.
    auto candidate = std::upper_bound(candidates_.begin(), candidates_.end(), decodeIndex);
    while (candidate != candidates_.begin() && *(candidate - 1) > start) {
        --candidate;
        if (verdictOf(std::size_t(candidate - candidates_.begin())) >= 0)
            return *candidate;
    }
    return start;
}

int32_t FrameTable::KeyFor(int32_t rank, int earlier) const
{
    const int32_t packet = PacketOfRank(rank);
    int32_t at = startAtOrBefore(packet);
    // A picture shown before a key frame that precedes it in decoding order
    // leans on the group before: start at a key frame shown by then.
    while (at > 0 && KeyRank(at) > rank)
        at = startAtOrBefore(at - 1);
    for (int step = 0; step < earlier && at > 0; ++step)
        at = startAtOrBefore(at - 1);
    return std::max(at, 0);
}

bool FrameTable::Unconfirmed(int32_t decodeIndex) const
{
    const auto at = std::lower_bound(candidates_.begin(), candidates_.end(), decodeIndex);
    return at != candidates_.end() && *at == decodeIndex && verdictOf(std::size_t(at - candidates_.begin())) == 0;
}

std::vector<int32_t> FrameTable::UnconfirmedBetween(int32_t from, int32_t to) const
{
    std::vector<int32_t> found;
    for (auto at = std::lower_bound(candidates_.begin(), candidates_.end(), from);
         at != candidates_.end() && *at <= to; ++at)
        if (verdictOf(std::size_t(at - candidates_.begin())) == 0)
            found.push_back(*at);
    return found;
}

void FrameTable::Confirm(int32_t decodeIndex, bool startsAPicture, int32_t leading) const
{
    const auto at = std::lower_bound(candidates_.begin(), candidates_.end(), decodeIndex);
    if (at == candidates_.end() || *at != decodeIndex)
        return;
    std::lock_guard guard(learnt_);
    verdicts_[std::size_t(at - candidates_.begin())] = startsAPicture ? 1 : -1;
    learntLeading_[std::size_t(at - candidates_.begin())] = leading;
}

bool FrameTable::Matches(const AVPacket& packet, int32_t i) const
{
    const Packet& p = packets_[std::size_t(i)];
    if (positionsIdentify_)
        return p.pos == packet.pos;
    if (p.pts != AV_NOPTS_VALUE && packet.pts != AV_NOPTS_VALUE)
        return p.pts == packet.pts;
    if (p.dts != AV_NOPTS_VALUE && packet.dts != AV_NOPTS_VALUE)
        return p.dts == packet.dts;
    return p.pos >= 0 && p.pos == packet.pos;
}

int32_t FrameTable::KnownAtOrBefore(int32_t i) const
{
    for (; i >= 0; --i) {
        const Packet& p = packets_[std::size_t(i)];
        if (p.pos >= 0 || (!positionsIdentify_ && (p.pts != AV_NOPTS_VALUE || p.dts != AV_NOPTS_VALUE)))
            return i;
    }
    return -1;
}

bool FrameTable::SizeMatches(const AVPacket& packet, int32_t i) const
{
    const Packet& p = packets_[std::size_t(i)];
    return p.size <= 0 || p.size == packet.size;
}

int32_t FrameTable::Find(const AVPacket& packet, int32_t from) const
{
    constexpr int32_t kLookAhead = 64;
    const int32_t n = PacketCount();
    for (int32_t i = std::max(0, from); i < n && i < from + kLookAhead; ++i)
        if (Matches(packet, i))
            return i;
    return -1;
}

bool FrameTable::After(const AVPacket& packet, int32_t i) const
{
    const Packet& p = packets_[std::size_t(i)];
    if (positionsIdentify_ && packet.pos >= 0)
        return packet.pos > p.pos;
    if (p.dts != AV_NOPTS_VALUE && packet.dts != AV_NOPTS_VALUE)
        return packet.dts > p.dts;
    if (p.pos >= 0 && packet.pos >= 0)
        return packet.pos > p.pos;
    return p.pts != AV_NOPTS_VALUE && packet.pts != AV_NOPTS_VALUE && packet.pts > p.pts;
}

}  // namespace ffmpeg
