#include "bounded_decoder.hpp"

#include <cerrno>
#include <cstring>

#include "pixel_limit.hpp"

namespace ffmpeg {

namespace {

// Refuses a picture above the pixel limit before anything is allocated for
// it: the decoder asks for the picture's own size here.
int boundedBuffer(AVCodecContext* codec, AVFrame* frame, int flags)
{
    if (ExceedsPixelLimit(frame->width, frame->height))
        return AVERROR(ENOMEM);
    const int got = avcodec_default_get_buffer2(codec, frame, flags);
    const bool* clear = static_cast<const bool*>(codec->opaque);
    if (got >= 0 && clear && *clear)
        for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i]; ++i)
            std::memset(frame->buf[i]->data, 0, frame->buf[i]->size);
    return got;
}

}  // namespace

CodecPtr OpenBoundedDecoder(const AVCodecParameters* parameters, const bool* clearPictures)
{
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr)
        return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0)
        return nullptr;
    // Slice threads only: frame threads hold pictures back, decode a damaged
    // picture differently from one thread, and cost more processor time
    // than they save here.
    context->thread_count = 0;
    context->thread_type = FF_THREAD_SLICE;
    // Internal tables a decoder sizes before it asks for a picture are
    // bounded too, with room for row padding.
    context->max_pixels = DecoderMaxPixels();
    context->get_buffer2 = boundedBuffer;
    context->opaque = const_cast<bool*>(clearPictures);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

}  // namespace ffmpeg
