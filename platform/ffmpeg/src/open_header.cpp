// Every demultiplexer of a video file is opened here, quietly, and counted.
#include <atomic>

#include "av_owners.hpp"
#include "ffmpeg/video_file.h"

namespace ffmpeg {

namespace {

std::atomic<int64_t> openings{0};

}  // namespace

FormatPtr OpenHeader(const std::string& path, const AVInputFormat* container)
{
    // Damaged files make libav* talk on standard error; the programs learn of
    // failures from our results instead.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), container, nullptr) < 0)
        return nullptr;
    openings.fetch_add(1, std::memory_order_relaxed);
    return FormatPtr(raw);
}

int64_t ContainerOpenings() { return openings.load(std::memory_order_relaxed); }

}  // namespace ffmpeg
