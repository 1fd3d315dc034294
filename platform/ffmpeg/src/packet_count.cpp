// Counting a stream's packets: the frame count of files whose container
// keeps no index of every frame (Matroska, MPEG, Ogg, an AVI cut short).
#include "packet_count.hpp"

#include <mutex>
#include <string>
#include <vector>

#include "av_owners.hpp"
#include "file_key.hpp"

namespace ffmpeg {

namespace {

struct LastCount {
    std::mutex lock;
    FileKey key;
    int stream = -1;
    int64_t packets = 0;
};

LastCount& lastCount()
{
    static LastCount last;
    return last;
}

int64_t readThrough(AVFormatContext* format, int index)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return 0;
    std::vector<AVDiscard> kept(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        kept[i] = format->streams[i]->discard;
        if (int(i) != index)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    int64_t count = 0;
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index)
            ++count;
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = kept[i];
    const AVStream* st = format->streams[index];
    av_seek_frame(format, index, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0, AVSEEK_FLAG_BACKWARD);
    return count;
}

}  // namespace

int64_t CountStreamPackets(AVFormatContext* format, int index)
{
    FileKey key;
    const bool known = KeyOfFile(format->url, &key);
    LastCount& last = lastCount();
    if (known) {
        std::lock_guard guard(last.lock);
        if (last.key == key && last.stream == index)
            return last.packets;
    }
    const int64_t packets = readThrough(format, index);
    if (known) {
        std::lock_guard guard(last.lock);
        last.key = key;
        last.stream = index;
        last.packets = packets;
    }
    return packets;
}

}  // namespace ffmpeg
