// Counting a stream's packets: the frame count of files whose container
// keeps no index of every frame (Matroska, MPEG, Ogg, an AVI cut short).
#include "packet_count.hpp"

#include <string>
#include <vector>

#include "av_owners.hpp"
#include "file_key.hpp"

namespace ffmpeg {

namespace {

// The last stream counted.
struct Counted {
    int stream = -1;
    int64_t packets = 0;
};

LastOfFile<Counted>& lastCount()
{
    static LastOfFile<Counted> last;
    return last;
}

int64_t readThrough(AVFormatContext* format, int index)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return 0;
    // Each stream's discard setting is saved so it can be restored afterwards. The other streams
    // are set to AVDISCARD_ALL so the demultiplexer skips their packets.
    std::vector<AVDiscard> kept(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        kept[i] = format->streams[i]->discard;
        if (int(i) != index)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    int64_t count = 0;
    // Any read failure ends the count, and the packets counted so far are returned.
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index)
            ++count;
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = kept[i];
    const AVStream* st = format->streams[index];
    // Seeks back to the stream's start time, or to 0 when it has none, so the caller reads from
    // the beginning again.
    av_seek_frame(format, index, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0, AVSEEK_FLAG_BACKWARD);
    return count;
}

}  // namespace

int64_t CountStreamPackets(AVFormatContext* format, int index)
{
    FileKey key;
    const bool known = KeyOfFile(format->url, &key);
    int64_t packets = 0;
    // The remembered figure is used only for the same file and the same stream. Asking for another
    // stream of that file reads the file through and replaces the record.
    if (known && lastCount().use(key, [&](const Counted& c) {
            if (c.stream != index)
                return false;
            packets = c.packets;
            return true;
        }))
        return packets;
    packets = readThrough(format, index);
    // A file whose key cannot be had is read through on every call and never remembered.
    if (known)
        lastCount().keep(key, {index, packets});
    return packets;
}

}  // namespace ffmpeg
