#include "packed_pictures.hpp"

extern "C" {
#include <libavcodec/bsf.h>
}

namespace ffmpeg {

bool PackedPictures::MayBePacked(const AVCodecParameters* parameters)
{
    return parameters != nullptr && parameters->codec_id == AV_CODEC_ID_MPEG4;
}

PackedPictures::PackedPictures(const AVCodecParameters* parameters)
{
    if (!MayBePacked(parameters))
        return;
    const AVBitStreamFilter* unpack = av_bsf_get_by_name("mpeg4_unpack_bframes");
    AVBSFContext* filter = nullptr;
    if (unpack == nullptr || av_bsf_alloc(unpack, &filter) < 0)
        return;
    out_.reset(av_packet_alloc());
    if (!out_ || avcodec_parameters_copy(filter->par_in, parameters) < 0 || av_bsf_init(filter) < 0) {
        av_bsf_free(&filter);
        return;
    }
    filter_ = filter;
}

PackedPictures::~PackedPictures() { av_bsf_free(&filter_); }

bool PackedPictures::Unpack(AVPacket* packet)
{
    if (filter_ == nullptr)
        return true;
    // The filter takes the packet's reference; a copy keeps the packet as
    // read should the filter refuse it.
    if (av_packet_ref(out_.get(), packet) < 0)
        return false;
    if (av_bsf_send_packet(filter_, out_.get()) < 0) {
        av_packet_unref(out_.get());
        return false;
    }
    // One packet in, one out: the filter holds a B picture back only in
    // place of the empty packet that follows it.
    if (av_bsf_receive_packet(filter_, out_.get()) < 0)
        return false;
    av_packet_unref(packet);
    av_packet_move_ref(packet, out_.get());
    return true;
}

void PackedPictures::Reset()
{
    if (filter_ != nullptr)
        av_bsf_flush(filter_);
}

}  // namespace ffmpeg
