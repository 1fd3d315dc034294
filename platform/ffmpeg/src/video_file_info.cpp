// The media detector over libavformat, and the container -> splitter names.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "av_owners.hpp"
#include "ffmpeg/video_file.h"
#include "file_key.hpp"
#include "frame_table.hpp"
#include "pixel_limit.hpp"
#include "shared_demuxer.hpp"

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
    int32_t width = 0, height = 0;
    return LargestStatedFrame(format, &width, &height) && ExceedsPixelLimit(width, height);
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

// The last file described, and the file itself, opened and probed: opening
// a file for playback asks for its description more than once, and then
// opens it to decode (the graph's splitter, right after the media detector).
// The pixel limit it passed is part of the key.
struct ProbedStream {
    std::shared_ptr<const AVCodecParameters> parameters;
    AVRational averageRate{0, 1}, realRate{0, 1};
};

struct Described {
    int64_t pixelLimit = 0;
    VideoFileInfo info;
    FormatPtr opened;
    // What probing learnt of each stream, for the next opener of the file,
    // who then opens it without probing it again.
    const AVInputFormat* container = nullptr;
    std::vector<ProbedStream> streams;
    // The demultiplexer that the decoders which have the file open share.
    std::weak_ptr<SharedDemuxer> shared;
};

std::vector<ProbedStream> probedStreams(const AVFormatContext* format)
{
    std::vector<ProbedStream> streams;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        AVCodecParameters* copy = avcodec_parameters_alloc();
        if (copy == nullptr || avcodec_parameters_copy(copy, st->codecpar) < 0) {
            avcodec_parameters_free(&copy);
            return {};
        }
        streams.push_back({std::shared_ptr<const AVCodecParameters>(
                               copy, [](const AVCodecParameters* p) {
                                   auto* owned = const_cast<AVCodecParameters*>(p);
                                   avcodec_parameters_free(&owned);
                               }),
                           st->avg_frame_rate, st->r_frame_rate});
    }
    return streams;
}

LastOfFile<Described>& lastDescription()
{
    static LastOfFile<Described> last;
    return last;
}

// The last file described, still open and positioned at its start, when
// path names it; taken by the first who asks. Later askers get the file
// opened again with what probing learnt of its streams, where opening it
// gives the same streams.
FormatPtr takeOpened(const std::string& path)
{
    FileKey key;
    FormatPtr opened;
    const AVInputFormat* container = nullptr;
    std::vector<ProbedStream> streams;
    if (KeyOfFile(path.c_str(), &key))
        lastDescription().use(key, [&](Described& d) {
            if (d.pixelLimit != MaxFramePixels())
                return false;
            opened = std::move(d.opened);
            container = d.container;
            streams = d.streams;
            return true;
        });
    if (opened || container == nullptr || streams.empty())
        return opened;
    FormatPtr format = OpenHeader(path, container);
    if (!format)
        return nullptr;
    // Streams a demultiplexer only finds while reading (MPEG) are probed
    // again, as are any that do not match.
    if ((format->ctx_flags & AVFMTCTX_NOHEADER) || format->nb_streams != streams.size())
        return nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* st = format->streams[i];
        if (avcodec_parameters_copy(st->codecpar, streams[i].parameters.get()) < 0)
            return nullptr;
        st->avg_frame_rate = streams[i].averageRate;
        st->r_frame_rate = streams[i].realRate;
    }
    NoteHeaderIndexes(format.get());
    return holdsOversizedVideo(format.get()) ? nullptr : std::move(format);
}

// The file opened and probed afresh; null on failure.
FormatPtr openAndProbe(const std::string& path)
{
    FormatPtr format = OpenHeader(path);
    if (!format)
        return nullptr;
    // A frame above the pixel limit is refused before anything decodes it:
    // where the header states the size, here; else the decoders refuse it.
    if (!isVideoContainer(format->iformat) || holdsOversizedVideo(format.get()))
        return nullptr;
    NoteHeaderIndexes(format.get());
    if (!findStreamInfo(format.get()) || holdsOversizedVideo(format.get()))
        return nullptr;
    return format;
}

}  // namespace

FormatPtr OpenMediaFile(const std::string& path)
{
    if (FormatPtr opened = takeOpened(path))
        return opened;
    return openAndProbe(path);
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

bool describe(AVFormatContext* format, int index, VideoFileInfo* info)
{
    const AVStream* st = format->streams[index];
    const std::shared_ptr<const FrameTable> table = FrameTable::Of(format->url, format, index);
    if (!table)
        return false;
    info->width = st->codecpar->width;
    info->height = st->codecpar->height;
    AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    info->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    // Whatever length or count the header claims, the stream holds the
    // frames of its table and lasts as long as they are shown.
    info->frameCount = table->FrameCount();
    info->lengthSeconds = info->frameRate > 0 ? double(info->frameCount) / info->frameRate : 0.0;
    info->containerName = format->iformat && format->iformat->name ? format->iformat->name : "";
    return true;
}

}  // namespace

bool DescribeVideoStream(AVFormatContext* format, int index, VideoFileInfo* info) { return describe(format, index, info); }

uint64_t SharedDemuxer::NewUser()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

std::shared_ptr<SharedDemuxer> ShareMediaFile(const std::string& path)
{
    FileKey key;
    const bool known = KeyOfFile(path.c_str(), &key);
    std::shared_ptr<SharedDemuxer> shared;
    auto ofThisFile = [&](auto&& use) {
        return known && lastDescription().use(key, [&](Described& d) {
            return d.pixelLimit == MaxFramePixels() && use(d);
        });
    };
    ofThisFile([&](Described& d) {
        shared = d.shared.lock();
        if (!shared && d.opened) {
            shared = std::make_shared<SharedDemuxer>(std::move(d.opened));
            d.shared = shared;
        }
        return true;
    });
    if (shared)
        return shared;
    FormatPtr format = OpenMediaFile(path);
    if (!format)
        return nullptr;
    shared = std::make_shared<SharedDemuxer>(std::move(format));
    ofThisFile([&](Described& d) {
        if (d.shared.expired())
            d.shared = shared;
        return true;
    });
    return shared;
}

namespace {

// Called when the last description is not of this file: the file is opened
// afresh (there is no open copy of it to take).
bool detect(const std::string& path, VideoFileInfo* info, FormatPtr* opened)
{
    FormatPtr format = openAndProbe(path);  // a file that opens with other streams is probed again
    if (!format)
        return false;
    int index = BestVideoStream(format.get(), nullptr);
    if (index < 0 || !describe(format.get(), index, info))
        return false;
    *opened = std::move(format);
    return true;
}

}  // namespace

bool DetectVideoFile(const std::string& path, VideoFileInfo* info)
{
    if (info == nullptr)
        return false;
    FileKey key;
    const bool known = KeyOfFile(path.c_str(), &key);
    const int64_t pixelLimit = MaxFramePixels();
    if (known && lastDescription().use(key, [&](const Described& d) {
            if (d.pixelLimit != pixelLimit)
                return false;
            *info = d.info;
            return true;
        }))
        return true;
    FormatPtr opened;
    if (!detect(path, info, &opened))
        return false;
    if (known) {
        const AVInputFormat* container = opened->iformat;
        std::vector<ProbedStream> streams = probedStreams(opened.get());
        lastDescription().keep(key, {pixelLimit, *info, std::move(opened), container, std::move(streams), {}});
    }
    return true;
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
