#include "bounded_decoder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "pixel_limit.hpp"

namespace ffmpeg {

namespace {

// Frame threads hold this many pixels of pictures in flight at most (one
// picture per thread): 8 threads at 1920 x 1080, 2 at 4K, none at 8K.
constexpr int64_t kFrameThreadPixels = int64_t(1) << 24;

// Frame threads win where slice threads cannot: H.264 and HEVC pictures of
// 1280 x 720 and above, which encoders mostly write as one slice each.
// Smaller pictures decode fast enough on one thread.
int frameThreadsFor(const AVCodecParameters* parameters)
{
    const bool oneSlice = parameters->codec_id == AV_CODEC_ID_H264 || parameters->codec_id == AV_CODEC_ID_HEVC;
    const int64_t pixels = int64_t(parameters->width) * parameters->height;
    if (!oneSlice || pixels < 1280 * 720)
        return 1;
    const int64_t processors = std::max(1u, std::thread::hardware_concurrency());
    return int(std::min(kFrameThreadPixels / pixels, processors));
}

// Refuses a picture above the pixel limit before anything is allocated for
// it: the decoder asks for the picture's own size here. Frame threads call
// it from their own threads, one at a time, with the time stamp of the
// packet the picture comes from already set.
int boundedBuffer(AVCodecContext* codec, AVFrame* frame, int flags)
{
    if (ExceedsPixelLimit(frame->width, frame->height))
        return AVERROR(ENOMEM);
    const int got = avcodec_default_get_buffer2(codec, frame, flags);
    const auto* cleared = static_cast<const int64_t*>(codec->opaque);
    if (got >= 0 && cleared && frame->pts == *cleared)
        for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i]; ++i)
            std::memset(frame->buf[i]->data, 0, frame->buf[i]->size);
    return got;
}

}  // namespace

CodecPtr OpenBoundedDecoder(const AVCodecParameters* parameters, const int64_t* clearedLabel, bool readOn)
{
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr)
        return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0)
        return nullptr;
    const int frameThreads = readOn ? frameThreadsFor(parameters) : 1;
    context->thread_count = frameThreads > 1 ? frameThreads : 0;
    context->thread_type = frameThreads > 1 ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
#if FF_API_THREAD_SAFE_CALLBACKS
    // boundedBuffer may be called from the frame threads themselves (as
    // every FFmpeg from 6.0 does), not relayed through the caller's thread.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    context->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    // Internal tables a decoder sizes before it asks for a picture are
    // bounded too, with room for row padding.
    context->max_pixels = DecoderMaxPixels();
    context->get_buffer2 = boundedBuffer;
    context->opaque = const_cast<int64_t*>(clearedLabel);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

}  // namespace ffmpeg
