// Telling that a file was refused for its frame size, and the size, without
// decoding a picture above the limit. A header may understate the frame (64 x
// 64 over a picture of 11,600 x 11,600): then the first picture's own header
// tells it, where the picture is a PNG or a JPEG; any other picture is handed
// to a decoder bounded by the limit, which reads the picture's size and
// refuses it before decoding anything when it is above the limit.
#include "ffmpeg/oversized_frame.h"

#include <cstdint>
#include <cstring>

#include "av_owners.hpp"
#include "bounded_decoder.hpp"
#include "pixel_limit.hpp"

namespace ffmpeg {

namespace {

// Packets read in search of the video stream's first one.
constexpr int kMaxPacketsRead = 1000;

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t bigEndian16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// A PNG's size: its first chunk, IHDR, starts with width and height.
bool pngSize(const uint8_t* data, int size, int64_t* width, int64_t* height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    *width = bigEndian32(data + 16);
    *height = bigEndian32(data + 20);
    return true;
}

// A JPEG's size: its start-of-frame segment (any of SOF0 to SOF15, which
// are the markers C0 to CF but for C4, C8 and CC) gives height, then width,
// before the first scan.
bool jpegSize(const uint8_t* data, int size, int64_t* width, int64_t* height)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    int at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // a scan or the end before any frame
            return false;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > size)
                return false;
            *height = bigEndian16(data + at + 5);
            *width = bigEndian16(data + at + 7);
            return true;
        }
        at += 2 + int(bigEndian16(data + at + 2));
    }
    return false;
}

// Whether the bounded decoder refuses the picture in packet for its size:
// a picture above the limit that the decoder has measured fails with its
// size kept; one that the decoder refused while measuring it leaves no size.
bool decoderRefusesSize(const AVCodecParameters* parameters, const AVPacket* packet, int64_t* width,
                        int64_t* height)
{
    CodecPtr codec = OpenBoundedDecoder(parameters);
    FramePtr picture(av_frame_alloc());
    if (!codec || !picture)
        return false;
    avcodec_send_packet(codec.get(), packet);
    avcodec_send_packet(codec.get(), nullptr);
    if (avcodec_receive_frame(codec.get(), picture.get()) == 0)
        return false;
    *width = codec->width;
    *height = codec->height;
    return ExceedsPixelLimit(*width, *height) || (*width == 0 && *height == 0);
}

}  // namespace

bool FindOversizedFrame(const std::string& path, int32_t* width, int32_t* height)
{
    const FormatPtr format = OpenHeader(path);
    if (!format)
        return false;
    int32_t statedWidth = 0, statedHeight = 0;
    if (LargestStatedFrame(format.get(), &statedWidth, &statedHeight) &&
        ExceedsPixelLimit(statedWidth, statedHeight)) {
        *width = statedWidth;
        *height = statedHeight;
        return true;
    }
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    PacketPtr packet(av_packet_alloc());
    if (index < 0 || !packet)
        return false;
    for (int read = 0; read < kMaxPacketsRead; ++read) {
        if (av_read_frame(format.get(), packet.get()) < 0)
            return false;
        if (packet->stream_index == index && packet->size > 0)
            break;
        av_packet_unref(packet.get());
    }
    if (packet->stream_index != index || packet->size <= 0)
        return false;
    int64_t w = 0, h = 0;
    const bool told = pngSize(packet->data, packet->size, &w, &h) || jpegSize(packet->data, packet->size, &w, &h);
    if (told ? !ExceedsPixelLimit(w, h) : !decoderRefusesSize(format->streams[index]->codecpar, packet.get(), &w, &h))
        return false;
    // A PNG's sizes reach 2^31 - 1; one past it is no size at all.
    const bool fits = w <= INT32_MAX && h <= INT32_MAX;
    *width = fits ? int32_t(w) : 0;
    *height = fits ? int32_t(h) : 0;
    return true;
}

}  // namespace ffmpeg
