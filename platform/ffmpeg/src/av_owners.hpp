// av_owners.hpp - owners of FFmpeg's objects.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace ffmpeg {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ParserCloser {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct ParametersFreer {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFreer>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserCloser>;

// Opens the file and reads its stream information; null on failure.
FormatPtr OpenMediaFile(const std::string& path);
// Opens the file and reads its header only, quietly, with the demultiplexer
// of container, or the one probing finds when it is null; null on failure.
FormatPtr OpenHeader(const std::string& path, const AVInputFormat* container = nullptr);

// The best video stream with a decoder, or -1.
int BestVideoStream(AVFormatContext* format, const AVCodec** decoder);

struct VideoFileInfo;
// Fills info from stream index of an open file.
bool DescribeVideoStream(AVFormatContext* format, int index, VideoFileInfo* info);

}  // namespace ffmpeg
