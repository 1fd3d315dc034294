// The media detector over libavformat, and the container -> splitter names.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "av_owners.hpp"
#include "ffmpeg/video_file.h"
#include "pixel_limit.hpp"

namespace ffmpeg {

namespace {

// The demultiplexers of real video containers: AVI, DV, Matroska and WebM,
// MPEG program and transport streams, Ogg, RealMedia, MP4 and QuickTime.
// FFmpeg also renders text files, still pictures and devices as "video"; a
// file that only such a demultiplexer takes is not a video file.
bool isVideoContainer(const AVInputFormat* format)
{
    static const char* const kContainers[] = {
        "avi", "dv", "matroska,webm", "mpeg", "mpegts", "ogg", "rm", "mov,mp4,m4a,3gp,3g2,mj2",
    };
    if (format == nullptr || format->name == nullptr)
        return false;
    for (const char* name : kContainers)
        if (std::strcmp(format->name, name) == 0)
            return true;
    return false;
}

bool holdsOversizedVideo(const AVFormatContext* format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && ExceedsPixelLimit(par->width, par->height))
            return true;
    }
    return false;
}

// Reads the stream information with every decoder bounded by the pixel
// limit, for streams whose header does not state their size.
bool findStreamInfo(AVFormatContext* format)
{
    const int64_t limit = DecoderMaxPixels();
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (AVDictionary*& o : options)
        av_dict_set_int(&o, "max_pixels", limit, 0);
    const int found = avformat_find_stream_info(format, options.data());
    for (AVDictionary*& o : options)
        av_dict_free(&o);
    return found >= 0;
}

}  // namespace

FormatPtr OpenMediaFile(const std::string& path)
{
    // Damaged files make libav* talk on standard error; the programs learn of
    // failures from our results instead.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    FormatPtr format(raw);
    // A frame above the pixel limit is refused before anything decodes it:
    // where the header states the size, here; else the decoders refuse it.
    if (!isVideoContainer(format->iformat) || holdsOversizedVideo(format.get()))
        return nullptr;
    if (!findStreamInfo(format.get()) || holdsOversizedVideo(format.get()))
        return nullptr;
    return format;
}

int BestVideoStream(AVFormatContext* format, const AVCodec** decoder)
{
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr)
        return -1;
    const AVCodecParameters* par = format->streams[index]->codecpar;
    if (par->width <= 0 || par->height <= 0)
        return -1;
    if (decoder)
        *decoder = codec;
    return index;
}

namespace {

// The longest stream we accept, in seconds (about 31 years): far beyond any
// recording, and still exact as 100-ns units in 64 bits.
constexpr double kMaxLengthSeconds = 1e9;

// Whether the header gives the stream's length at all: a recording cut off
// before its header was finished says 0 frames, and FFmpeg then only guesses
// a length from the bit rate.
bool lengthStated(const AVFormatContext* format, const AVStream* st)
{
    if (st->nb_frames > 0 || (st->duration > 0 && st->duration != AV_NOPTS_VALUE))
        return true;
    return format->duration > 0 && format->duration != AV_NOPTS_VALUE &&
           format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
}

// The frames of the stream counted packet by packet, then back to the start.
// Only for files whose header states no length.
int64_t countPackets(AVFormatContext* format, int index)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return 0;
    int64_t count = 0;
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index)
            ++count;
        av_packet_unref(packet.get());
    }
    const AVStream* st = format->streams[index];
    av_seek_frame(format, index, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0, AVSEEK_FLAG_BACKWARD);
    return count;
}

// How many frames the file can hold, known without reading it through. AVI
// and MP4 index every frame they store: the frames that index spans (a frame
// repeating the previous one may have no entry of its own). Other containers
// index key frames at most: one frame per byte of the file.
int64_t frameCapacity(AVFormatContext* format, AVStream* st, double rate)
{
    const std::string name = format->iformat->name;
    const bool indexesEveryFrame = name == "avi" || name == "mov,mp4,m4a,3gp,3g2,mj2";
    const int entries = avformat_index_get_entries_count(st);
    if (indexesEveryFrame && entries > 0) {
        const AVIndexEntry* first = avformat_index_get_entry(st, 0);
        const AVIndexEntry* last = avformat_index_get_entry(st, entries - 1);
        double spanned = 0;
        if (first && last && rate > 0) {
            // From the stream's start: empty first chunks have no entry.
            const int64_t from =
                st->start_time != AV_NOPTS_VALUE ? std::min(first->timestamp, st->start_time) : first->timestamp;
            spanned = std::ceil(double(last->timestamp - from) * av_q2d(st->time_base) * rate) + 1;
        }
        return std::max<int64_t>(entries, spanned < double(INT32_MAX) ? int64_t(spanned) : INT32_MAX);
    }
    const int64_t size = format->pb ? avio_size(format->pb) : -1;
    return size > 0 ? size : INT64_MAX;
}

bool describe(AVFormatContext* format, int index, VideoFileInfo* info)
{
    AVStream* st = format->streams[index];
    info->width = st->codecpar->width;
    info->height = st->codecpar->height;
    AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    info->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    double length = 0;
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        length = double(st->duration) * av_q2d(st->time_base);
    else if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
        length = double(format->duration) / AV_TIME_BASE;
    // A hostile header may state any length; it must stay a count of 100-ns
    // units that fits 64 bits.
    if (!(length > 0))
        length = 0;
    length = std::min(length, kMaxLengthSeconds);
    int64_t count = st->nb_frames > 0 ? st->nb_frames : 0;
    if (!lengthStated(format, st)) {
        count = countPackets(format, index);
        length = info->frameRate > 0 ? double(count) / info->frameRate : 0;
    }
    // A claimed count or length is believed only as far as the file can hold.
    const int64_t capacity = frameCapacity(format, st, info->frameRate);
    count = std::min(count, capacity);
    if (info->frameRate > 0 && length * info->frameRate > double(capacity))
        length = double(capacity) / info->frameRate;
    info->lengthSeconds = length;
    info->frameCount = count;
    info->containerName = format->iformat && format->iformat->name ? format->iformat->name : "";
    return true;
}

}  // namespace

bool DescribeVideoStream(AVFormatContext* format, int index, VideoFileInfo* info) { return describe(format, index, info); }

bool DetectVideoFile(const std::string& path, VideoFileInfo* info)
{
    if (info == nullptr)
        return false;
    FormatPtr format = OpenMediaFile(path);
    if (!format)
        return false;
    int index = BestVideoStream(format.get(), nullptr);
    if (index < 0)
        return false;
    return describe(format.get(), index, info);
}

const wchar_t* SplitterNameForContainer(const std::string& containerName)
{
    struct Entry {
        const char* container;
        const wchar_t* splitter;
    };
    static const Entry kSplitters[] = {
        {"avi", L"AVI Splitter"},
        {"dv", L"DV Splitter"},
        {"matroska,webm", L"Matroska Splitter"},
        {"mpeg", L"MPEG-2 Splitter"},
        {"mpegts", L"MPEG-2 Splitter"},
        {"mpegvideo", L"MPEG-2 Splitter"},
        {"ogg", L"Ogg Splitter"},
        {"rm", L"RealMedia Splitter"},
    };
    for (const Entry& e : kSplitters)
        if (containerName == e.container)
            return e.splitter;
    // Containers the graph has no splitter of its own for are opened by the
    // general decoder filter, which then answers for seeking.
    return L"ffdshow Video Decoder";
}

}  // namespace ffmpeg
