// The media detector over libavformat, and the container -> splitter names.
#include <cstring>
#include <string>

#include "av_owners.hpp"
#include "dshow/ffmpeg_video_file.h"

namespace dshow::ffmpeg {

FormatPtr OpenMediaFile(const std::string& path)
{
    // Sets libavformat's log level process-wide, so every later libav call in the program stays
    // quiet too.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    // The context is held by FormatPtr before stream info is read, so the early return below goes
    // through that owner.
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return nullptr;
    return format;
}

// Returns -1, not a libav error code, when there is no video stream, no decoder for it, or a
// non-positive width or height, so callers only test for a negative index.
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
    info->width = st->codecpar->width;
    info->height = st->codecpar->height;
    // Uses the average rate unless either of its terms is non-positive, then r_frame_rate; for
    // example avg 0/0 with r 25/1 gives 25.0, and if both are unusable frameRate is 0.
    AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    info->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    // Stream duration is in time_base ticks (180000 at 1/90000 is 2.0 s); the container fallback
    // is in AV_TIME_BASE units; with neither the length is 0.
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        info->lengthSeconds = double(st->duration) * av_q2d(st->time_base);
    else if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
        info->lengthSeconds = double(format->duration) / AV_TIME_BASE;
    else
        info->lengthSeconds = 0;
    info->frameCount = st->nb_frames > 0 ? st->nb_frames : 0;
    info->containerName = format->iformat && format->iformat->name ? format->iformat->name : "";
    return true;
}

}  // namespace

bool DescribeVideoStream(AVFormatContext* format, int index, VideoFileInfo* info) { return describe(format, index, info); }

// Writes info only once a usable video stream is found; a null info, an unopenable file or a
// missing stream returns false.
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
    // Needs an exact whole-name match, so the matroska entry carries libavformat's comma-joined
    // name; an empty or unknown name gets the default.
    for (const Entry& e : kSplitters)
        if (containerName == e.container)
            return e.splitter;
    // Containers the graph has no splitter of its own for are opened by the
    // general decoder filter, which then answers for seeking.
    return L"ffdshow Video Decoder";
}

}  // namespace dshow::ffmpeg
