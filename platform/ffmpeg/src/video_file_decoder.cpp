// Frame-accurate reading of a video stream.
//
// Frames come out of the decoder in presentation order with their time
// stamps. A seek to position p delivers the frame whose interval [start, next
// start) holds p: the decoder keeps the frame it delivered last and the one
// decoded after it (the look-ahead), so a position inside the current
// interval, or ahead in the same group of pictures, is reached without moving
// the demultiplexer; anything else moves it to the key frame before p and
// decodes forward. Chunks that code no picture (frames repeating the
// previous one) simply leave the previous frame's interval open.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "av_owners.hpp"
#include "ffmpeg/video_file.h"
#include "pixel_limit.hpp"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace ffmpeg {
namespace {

constexpr AVRational kUnits100ns = {1, 10000000};
// Positions computed from a rounded frame rate may fall a hair before the
// frame they mean; up to a tenth of a frame (at most 1 ms) counts as inside.
constexpr int64_t kMaxSlack = 10000;
constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int kSeekAttempts = 5;

// Seconds as 100-ns units; values a hostile header may state beyond 64 bits
// (or not a number at all) are clamped rather than converted.
int64_t unitsOf(double seconds)
{
    const double units = seconds * 1e7 + 0.5;
    if (!(units > 0))
        return 0;
    constexpr double kMaxUnits = 9.0e18;  // below 2^63
    return units < kMaxUnits ? int64_t(units) : int64_t(kMaxUnits);
}

// Frame threads each hold a picture of their own: together at most this
// many pixels (so 4K frames get two threads, 8K frames none).
constexpr int64_t kFrameThreadPixels = int64_t(1) << 24;

int frameThreadsFor(int width, int height)
{
    const int64_t pixels = std::max<int64_t>(1, int64_t(width) * height);
    const int64_t byMemory = kFrameThreadPixels / pixels;
    const int64_t processors = std::max(1u, std::thread::hardware_concurrency());
    return int(std::min(byMemory, processors));
}

class FfmpegVideoFileDecoder final : public VideoFileDecoder {
public:
    bool open(const std::string& path, Use use)
    {
        format_ = OpenMediaFile(path);
        if (!format_)
            return false;
        const AVCodec* codec = nullptr;
        index_ = BestVideoStream(format_.get(), &codec);
        if (index_ < 0)
            return false;
        stream_ = format_->streams[index_];
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (int(i) != index_)
                format_->streams[i]->discard = AVDISCARD_ALL;
        DescribeVideoStream(format_.get(), index_, &info_);
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream_->codecpar) < 0)
            return false;
        // For jumps, slice threads only: frame threads hold pictures back by
        // one frame per thread, which every jump pays for again. Reading on,
        // frame threads too, as many as the processors and as the pictures
        // in flight allow.
        const int frameThreads = use == Use::ReadingOn ? frameThreadsFor(info_.width, info_.height) : 1;
        codec_->thread_count = frameThreads > 1 ? frameThreads : 0;
        codec_->thread_type = frameThreads > 1 ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
        // A frame whose size changes past the limit mid-stream is refused by
        // the decoder before it allocates the picture.
        codec_->max_pixels = DecoderMaxPixels();
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0)
            return false;
        packet_.reset(av_packet_alloc());
        decoded_.reset(av_frame_alloc());
        if (!packet_ || !decoded_)
            return false;
        streamStartTs_ = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
        startTs_ = streamStartTs_;
        if (info_.frameRate > 0)
            frameUnits_ = unitsOf(1.0 / info_.frameRate);
        const AVRational rate = stream_->avg_frame_rate.num > 0 ? stream_->avg_frame_rate : stream_->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            frameStepTs_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream_->time_base));
        stride_ = (3 * uint32_t(info_.width) + 3) & ~3u;
        return true;
    }

    const VideoFileInfo& Info() const override { return info_; }

    int64_t Duration() const override { return unitsOf(info_.lengthSeconds); }

    int DemuxerSeeks() const override { return seeks_; }

    void Seek(int64_t position) override
    {
        target_ = position;
        hasTarget_ = true;
    }

    bool ReadFrame(DecodedFrame* frame, uint8_t* destination, uint32_t capacity) override
    {
        FramePtr chosen = nextFrame();
        if (!chosen)
            return false;
        const std::size_t size = std::size_t(stride_) * uint32_t(info_.height);
        uint8_t* bits = destination && capacity >= size ? destination : nullptr;
        if (bits == nullptr) {
            bgr_.resize(size);
            bits = bgr_.data();
        }
        // Bottom-up rows: start at the last row and walk back; the bytes
        // that pad each row to its stride are zero.
        if (!convert(chosen.get(), AV_PIX_FMT_BGR24, bits + std::size_t(stride_) * uint32_t(info_.height - 1),
                     -std::ptrdiff_t(stride_)))
            return false;
        const std::size_t rowBytes = 3 * std::size_t(uint32_t(info_.width));
        if (stride_ > rowBytes)
            for (std::size_t row = 0; row < uint32_t(info_.height); ++row)
                std::memset(bits + row * stride_ + rowBytes, 0, stride_ - rowBytes);
        current_ = std::move(chosen);
        frame->bits = bits;
        frame->size = uint32_t(size);
        frame->width = current_->width;
        frame->height = current_->height;
        frame->stride = stride_;
        frame->start = startOf(current_.get());
        frame->stop = frame->start + (frameUnits_ > 0 ? frameUnits_ : 1);
        return true;
    }

    bool ReadFrameRgb(uint8_t* rows, uint32_t rowStride, int64_t* start) override
    {
        if (rows == nullptr || rowStride < 3 * uint32_t(info_.width) || rowStride > uint32_t(INT_MAX))
            return false;
        FramePtr chosen = nextFrame();
        if (!chosen || !convert(chosen.get(), AV_PIX_FMT_RGB24, rows, std::ptrdiff_t(rowStride)))
            return false;
        current_ = std::move(chosen);
        if (start)
            *start = startOf(current_.get());
        return true;
    }

private:
    int64_t startOf(const AVFrame* f) const
    {
        int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            return 0;
        return av_rescale_q(ts - startTs_, stream_->time_base, kUnits100ns);
    }

    int64_t slack() const { return std::min(kMaxSlack, frameUnits_ / 10); }

    bool startsBy(const AVFrame* f, int64_t position) const { return startOf(f) <= position + slack(); }

    // The demultiplexer's time stamp for a position: packets carry decoding
    // times, which run ahead of the pictures they give by the decoder's delay,
    // so positions are measured from the stream's start here.
    int64_t packetTs(int64_t position) const
    {
        return av_rescale_q(position, kUnits100ns, stream_->time_base) + streamStartTs_;
    }

    // Where the demultiplexer jumps for position. With reordered frames a
    // group of pictures may begin with frames that lean on the group before
    // (the decoder drops them after a jump): start one key frame earlier.
    int64_t seekTs(int64_t position) const
    {
        const int64_t ts = packetTs(position);
        if (codec_->has_b_frames <= 0)
            return ts;
        const int entry = av_index_search_timestamp(stream_, ts, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* key = entry >= 0 ? avformat_index_get_entry(stream_, entry) : nullptr;
        if (key == nullptr)
            return ts;
        const int before = av_index_search_timestamp(stream_, key->timestamp - 1, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* earlier = before >= 0 ? avformat_index_get_entry(stream_, before) : nullptr;
        return earlier ? earlier->timestamp : streamStartTs_;
    }

    // Whether decoding on from the current frame reaches position: it lies
    // at or after the current frame, and the key frame before it is no later
    // than the last frame decoded.
    bool reachableByDecodingOn(int64_t position)
    {
        if (!current_ || !startsBy(current_.get(), position))
            return false;
        const AVFrame* last = lookahead_ ? lookahead_.get() : current_.get();
        if (!startsBy(last, position))
            return true;  // the current frame is the one
        const int entry = av_index_search_timestamp(stream_, packetTs(position), AVSEEK_FLAG_BACKWARD);
        if (entry < 0)
            return false;
        const AVIndexEntry* key = avformat_index_get_entry(stream_, entry);
        return key != nullptr &&
               av_rescale_q(key->timestamp - streamStartTs_, stream_->time_base, kUnits100ns) <= startOf(last);
    }

    void moveDemuxer(int64_t ts)
    {
        ++seeks_;
        // Before the first key frame of the index (a file whose first chunks
        // are empty) there is none to go back to: go to that first one.
        if (av_seek_frame(format_.get(), index_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format_.get(), index_, streamStartTs_, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format_.get(), index_, streamStartTs_, 0);
        avcodec_flush_buffers(codec_.get());
        lookahead_.reset();
        current_.reset();
        ended_ = false;
        lastTs_ = AV_NOPTS_VALUE;
        firstPacketTs_ = AV_NOPTS_VALUE;
        lastPacketTs_ = AV_NOPTS_VALUE;
    }

    // Decodes on while frames start by position: the last of them is the
    // candidate; the first one after stays as the look-ahead.
    FramePtr decodeUpTo(int64_t position, FramePtr candidate)
    {
        for (;;) {
            FramePtr next = lookahead_ ? std::move(lookahead_) : decodeNext();
            if (!next)
                break;
            if (startsBy(next.get(), position)) {
                candidate = std::move(next);
                continue;
            }
            lookahead_ = std::move(next);
            break;
        }
        return candidate;
    }

    FramePtr frameAt(int64_t position)
    {
        FramePtr candidate;
        if (reachableByDecodingOn(position))
            return heldAt(decodeUpTo(position, cloneFrame(current_.get())), position);
        // The key frame before the position; when the first picture decoded
        // from there already lies past it (reordered or damaged streams),
        // start earlier and earlier.
        int64_t back = 0;
        const int64_t second = av_rescale_q(kUnitsPerSecond, kUnits100ns, stream_->time_base);
        for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
            const int64_t ts = seekTs(position) - back;
            moveDemuxer(ts);
            candidate = decodeUpTo(position, nullptr);
            if (candidate || ts <= streamStartTs_)
                break;
            back = back ? 2 * back : std::max<int64_t>(second, 1);
        }
        if (!candidate) {
            // The position lies before the first picture: within the empty
            // chunks a file begins with, a black frame; else (a hair before
            // it, or a damaged stream) the first picture decoded.
            if (lookahead_ && position + slack() < firstPictureStart_)
                candidate = blackFrameLike(lookahead_.get());
            if (!candidate)
                candidate = std::move(lookahead_);
        }
        return heldAt(std::move(candidate), position);
    }

    // The candidate, unless it is the stream's last picture, the position
    // lies past its frame and packets after it gave no picture: those (a copy
    // cut short) did not decode. Empty chunks at the end send no packet and
    // repeat the last picture, as empty chunks elsewhere do.
    FramePtr heldAt(FramePtr candidate, int64_t position) const
    {
        if (candidate && !lookahead_ && frameUnits_ > 0 && startOf(candidate.get()) + frameUnits_ <= position + slack() &&
            lastPacketTs_ != AV_NOPTS_VALUE && candidate->best_effort_timestamp != AV_NOPTS_VALUE &&
            lastPacketTs_ > candidate->best_effort_timestamp)
            return nullptr;
        return candidate;
    }

    // A black picture of f's size and format, at the stream's start.
    FramePtr blackFrameLike(const AVFrame* f)
    {
        FramePtr black(av_frame_alloc());
        if (!black)
            return nullptr;
        black->format = f->format;
        black->width = f->width;
        black->height = f->height;
        black->color_range = f->color_range;
        if (av_frame_get_buffer(black.get(), 0) < 0)
            return nullptr;
        ptrdiff_t linesizes[4] = {};
        for (int i = 0; i < 4; ++i)
            linesizes[i] = black->linesize[i];
        if (av_image_fill_black(black->data, linesizes, AVPixelFormat(f->format), f->color_range, f->width,
                                f->height) < 0) {
            // Formats without a black of their own (paletted ones): zeros,
            // which index a black entry of an all-zero palette.
            for (int i = 0; i < AV_NUM_DATA_POINTERS && black->buf[i]; ++i)
                std::memset(black->buf[i]->data, 0, black->buf[i]->size);
        }
        black->best_effort_timestamp = startTs_;
        return black;
    }

    FramePtr cloneFrame(const AVFrame* f)
    {
        FramePtr copy(av_frame_alloc());
        if (copy && av_frame_ref(copy.get(), f) < 0)
            copy.reset();
        return copy;
    }

    // The next picture out of the decoder; null at the end.
    FramePtr decodeNext()
    {
        for (;;) {
            int got = avcodec_receive_frame(codec_.get(), decoded_.get());
            if (got == 0) {
                FramePtr out(av_frame_alloc());
                if (!out)
                    return nullptr;
                av_frame_move_ref(out.get(), decoded_.get());
                // A picture's time: its presentation stamp, else (containers
                // that store decoding times only) the decoding time of the
                // packet that completed it. libavcodec's own guess gives up
                // once a backward seek has made decoding times look faulty.
                // Pictures drained at the end carry neither: they follow the
                // previous one by a frame.
                int64_t& ts = out->best_effort_timestamp;
                ts = out->pts != AV_NOPTS_VALUE ? out->pts : out->pkt_dts;
                if (ts == AV_NOPTS_VALUE && lastTs_ != AV_NOPTS_VALUE)
                    ts = lastTs_ + frameStepTs_;
                // The first picture after a jump without a stamp is the key
                // frame the demultiplexer landed on, shown as late after its
                // packet as the first picture of the file was.
                if (ts == AV_NOPTS_VALUE && firstPacketTs_ != AV_NOPTS_VALUE)
                    ts = firstPacketTs_ + pictureDelayTs_;
                if (ts != AV_NOPTS_VALUE)
                    lastTs_ = ts;
                return out;
            }
            if (got != AVERROR(EAGAIN) || ended_)
                return nullptr;
            int read = av_read_frame(format_.get(), packet_.get());
            if (read < 0) {
                ended_ = true;
                avcodec_send_packet(codec_.get(), nullptr);
                continue;
            }
            if (packet_->stream_index == index_ && packet_->size > 0) {
                const int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
                if (firstPacketTs_ == AV_NOPTS_VALUE)
                    firstPacketTs_ = ts;
                if (ts != AV_NOPTS_VALUE && (lastPacketTs_ == AV_NOPTS_VALUE || ts > lastPacketTs_))
                    lastPacketTs_ = ts;
                avcodec_send_packet(codec_.get(), packet_.get());  // a damaged packet is skipped
            }
            av_packet_unref(packet_.get());
        }
    }

    // Time runs from the first picture the decoder gives, which may come
    // later than the stream's start (decoders that hold one frame back). It
    // is decoded at the first read, so that opening a file decodes nothing.
    void begin()
    {
        if (begun_)
            return;
        begun_ = true;
        lookahead_ = decodeNext();
        if (!lookahead_)
            return;
        if (lookahead_->best_effort_timestamp != AV_NOPTS_VALUE)
            startTs_ = lookahead_->best_effort_timestamp;
        if (firstPacketTs_ != AV_NOPTS_VALUE) {
            pictureDelayTs_ = std::max<int64_t>(0, startTs_ - firstPacketTs_);
            // Chunks that code no picture before the first one that does (a
            // writer's empty first frames) keep their place in time: they are
            // the frames before the first picture.
            if (firstPacketTs_ > streamStartTs_)
                startTs_ -= firstPacketTs_ - streamStartTs_;
        }
        firstPictureStart_ = startOf(lookahead_.get());
    }

    // The frame a read delivers: the one at the position asked for, else the
    // next in presentation order.
    FramePtr nextFrame()
    {
        begin();
        if (hasTarget_) {
            hasTarget_ = false;
            return frameAt(target_);
        }
        return lookahead_ ? std::move(lookahead_) : decodeNext();
    }

    // One conversion from the decoder's picture into the caller's rows. The
    // scaler's vector code writes whole groups of pixels, past the end of a
    // row and of the last row (and leaves the last columns of a row unwritten
    // when the group would not fit its stride), so it writes into a frame
    // FFmpeg allocates with the room it needs, and the rows are copied out
    // once: 3 x width bytes per row, rowStride apart (negative for bottom-up).
    // The scaler and the frame are kept for each of the two layouts, so
    // alternating them rebuilds neither.
    bool convert(const AVFrame* f, AVPixelFormat format, uint8_t* first, std::ptrdiff_t rowStride)
    {
        if (f->width != info_.width || f->height != info_.height)
            return false;  // the stream changed size: frames would not fit the format
        const bool rgb = format == AV_PIX_FMT_RGB24;
        ScalerPtr& scaler = rgb ? rgbScaler_ : scaler_;
        FramePtr& converted = rgb ? rgbFrame_ : bgrFrame_;
        scaler.reset(sws_getCachedContext(scaler.release(), f->width, f->height, AVPixelFormat(f->format),
                                          f->width, f->height, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scaler)
            return false;
        if (!converted) {
            converted.reset(av_frame_alloc());
            if (!converted)
                return false;
            converted->format = format;
            converted->width = f->width;
            converted->height = f->height;
            if (av_frame_get_buffer(converted.get(), 0) < 0) {
                converted.reset();
                return false;
            }
        }
        if (sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, converted->data, converted->linesize) !=
            f->height)
            return false;
        const std::size_t rowBytes = 3 * std::size_t(f->width);
        for (std::ptrdiff_t y = 0; y < f->height; ++y)
            std::memcpy(first + y * rowStride, converted->data[0] + y * converted->linesize[0], rowBytes);
        return true;
    }

    FormatPtr format_;
    CodecPtr codec_;
    PacketPtr packet_;
    FramePtr decoded_;
    ScalerPtr scaler_;     // to bottom-up BGR
    ScalerPtr rgbScaler_;  // to top-down RGB
    FramePtr bgrFrame_;    // what the scalers write into
    FramePtr rgbFrame_;
    AVStream* stream_ = nullptr;
    int index_ = -1;
    VideoFileInfo info_;
    int64_t startTs_ = 0;        // of the first frame (picture or empty chunk)
    int64_t firstPictureStart_ = 0;  // 100-ns units: after empty first chunks, else 0
    int64_t streamStartTs_ = 0;  // of the first packet
    int64_t frameStepTs_ = 1;
    int64_t lastTs_ = AV_NOPTS_VALUE;  // of the last picture decoded
    int64_t lastPacketTs_ = AV_NOPTS_VALUE;  // latest packet sent to the decoder since the last jump
    int64_t firstPacketTs_ = AV_NOPTS_VALUE;  // of the first packet decoded since the last jump
    int64_t pictureDelayTs_ = 0;  // from the first packet to the first picture, at the start
    int64_t frameUnits_ = 0;
    uint32_t stride_ = 0;
    bool ended_ = false;
    bool begun_ = false;
    bool hasTarget_ = false;
    int64_t target_ = 0;
    int seeks_ = 0;
    FramePtr current_;
    FramePtr lookahead_;
    std::vector<uint8_t> bgr_;
};

}  // namespace

std::unique_ptr<VideoFileDecoder> VideoFileDecoder::Open(const std::string& path, Use use)
{
    auto decoder = std::make_unique<FfmpegVideoFileDecoder>();
    if (!decoder->open(path, use))
        return nullptr;
    return decoder;
}

}  // namespace ffmpeg
