// shared_demuxer.hpp - a file's demultiplexer, shared by the decoders that
// have the file open at once (a reader's own decoder and its graph's), so
// that opening the file reads its header and index once. One decoder uses
// it at a time, and learns whether another moved it since its last use.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "av_owners.hpp"

namespace ffmpeg {

class SharedDemuxer {
public:
    explicit SharedDemuxer(FormatPtr format) : format_(std::move(format)) {}

    // Valid between TryUse and EndUse.
    AVFormatContext* Format() const { return format_.get(); }

    // Begins user's use; false while another user has it: nobody waits for
    // it. moved: another user has read from it since user's last read.
    bool TryUse(uint64_t user, bool* moved)
    {
        if (!use_.try_lock())
            return false;
        *moved = lastUser_ != 0 && lastUser_ != user;
        return true;
    }
    // Within a use: user reads from it.
    void ReadBy(uint64_t user) { lastUser_ = user; }
    void EndUse() { use_.unlock(); }

    // A user number that no other user has.
    static uint64_t NewUser();

private:
    FormatPtr format_;
    std::mutex use_;
    uint64_t lastUser_ = 0;  // under use_; 0 while nobody has read from it
};

// The demultiplexer of the file that the decoders which have it open share;
// else the file opened, to be shared by the next; null when it cannot be
// opened.
std::shared_ptr<SharedDemuxer> ShareMediaFile(const std::string& path);

}  // namespace ffmpeg
