/*
 * Decodes one packet with nothing before it, using a decoder and frame that are opened once and
 * reused. The decoder is flushed before and after each probe.
 */
#include "key_probe.hpp"

#include "bounded_decoder.hpp"

namespace ffmpeg {

bool KeyProbe::StartsAPicture(const AVPacket& packet)
{
    if (!decoder_ && !(decoder_ = OpenBoundedDecoder(parameters_)))
        return false;
    if (!picture_ && !(picture_ = FramePtr(av_frame_alloc())))
        return false;
    avcodec_flush_buffers(decoder_.get());
    bool key = false;
    if (avcodec_send_packet(decoder_.get(), &packet) >= 0 && avcodec_send_packet(decoder_.get(), nullptr) >= 0 &&
        avcodec_receive_frame(decoder_.get(), picture_.get()) == 0) {
        const AVFrame* f = picture_.get();
        key = f->key_frame && f->pict_type == AV_PICTURE_TYPE_I && f->decode_error_flags == 0 &&
              !(f->flags & AV_FRAME_FLAG_CORRUPT);
    }
    av_frame_unref(picture_.get());
    avcodec_flush_buffers(decoder_.get());  // ready for the next, after the end of stream sent
    return key;
}

}  // namespace ffmpeg
