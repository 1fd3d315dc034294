// Counting a stream's packets: the frame count of files whose container
// keeps no index of every frame (Matroska, MPEG, Ogg, an AVI cut short).
#include "packet_count.hpp"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "av_owners.hpp"

namespace ffmpeg {

namespace {

// What identifies a file's contents well enough to reuse its count.
struct FileKey {
    std::string path;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int stream = -1;

    bool operator==(const FileKey&) const = default;
};

bool keyOf(const AVFormatContext* format, int index, FileKey* key)
{
    struct stat info {};
    if (format->url == nullptr || ::stat(format->url, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    key->path = format->url;
    key->size = int64_t(info.st_size);
    key->modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    key->stream = index;
    return true;
}

struct LastCount {
    std::mutex lock;
    FileKey key;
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
    const bool known = keyOf(format, index, &key);
    LastCount& last = lastCount();
    if (known) {
        std::lock_guard guard(last.lock);
        if (last.key == key)
            return last.packets;
    }
    const int64_t packets = readThrough(format, index);
    if (known) {
        std::lock_guard guard(last.lock);
        last.key = key;
        last.packets = packets;
    }
    return packets;
}

}  // namespace ffmpeg
