// riff_avi_writer.hpp - writes one video stream into an AVI file with the
// OpenDML extension.
//
// Layout: RIFF 'AVI ' { LIST hdrl { avih, LIST strl { strh, strf, indx },
// LIST odml { dmlh } }, LIST movi { 00db|00dc..., ix00 }, idx1 }, then, once
// a RIFF list would pass the size limit, further RIFF 'AVIX' { LIST movi {
// chunks..., ix00 } }. The header block has a fixed size (the super index
// has a fixed number of slots), so it is written before the first chunk and
// rewritten in place with the final counts when the file is finished.
// Nothing reaches the file before the first frame or finish().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vfw {

struct AviStreamSettings {
    uint32_t handler = 0;    // strh fccHandler
    uint32_t scale = 1;
    uint32_t rate = 1;
    int32_t width = 0;
    int32_t height = 0;
    bool compressed = false;  // '00dc' chunks instead of '00db'
    std::vector<uint8_t> format;  // strf: the bitmap header
};

class RiffAviWriter {
public:
    static constexpr uint32_t kSuperIndexSlots = 256;

    // Takes the open descriptor (closed by the destructor).
    RiffAviWriter(int fd, uint64_t riffLimit);
    ~RiffAviWriter();
    RiffAviWriter(const RiffAviWriter&) = delete;
    RiffAviWriter& operator=(const RiffAviWriter&) = delete;

    bool hasStream() const { return hasStream_; }
    void setStream(const AviStreamSettings& settings);
    const AviStreamSettings& stream() const { return stream_; }

    // False on a write error (or when the super index is full); the file is
    // then left as it is and further writes fail.
    bool writeFrame(const void* data, uint32_t size, bool keyFrame);
    // Closes the last RIFF list and patches the headers. Idempotent.
    bool finish();

    uint32_t frameCount() const { return totalFrames_; }

private:
    struct IndexEntry {
        uint64_t chunkOffset;  // absolute, of the chunk header
        uint32_t size;
        bool keyFrame;
    };
    struct SuperIndexEntry {
        uint64_t offset;  // absolute, of the ix00 chunk header
        uint32_t size;    // of the whole ix00 chunk
        uint32_t duration;
    };

    std::vector<uint8_t> buildHeader() const;
    bool startFile();
    bool openSegment();
    bool closeSegment();
    bool writeAll(const void* data, std::size_t size);
    bool patchAt(uint64_t offset, const std::vector<uint8_t>& bytes);
    bool patchU32(uint64_t offset, uint32_t value);
    uint32_t chunkId(const char* suffix) const;

    int fd_;
    uint64_t riffLimit_;
    bool hasStream_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
    AviStreamSettings stream_;

    uint64_t pos_ = 0;           // end of what has been written
    uint64_t riffStart_ = 0;     // of the current RIFF header
    uint64_t moviStart_ = 0;     // of the current LIST movi header
    uint32_t segment_ = 0;       // 0 for the first RIFF list
    std::vector<IndexEntry> segmentEntries_;
    std::vector<IndexEntry> firstEntries_;  // for idx1
    std::vector<SuperIndexEntry> superIndex_;
    uint32_t totalFrames_ = 0;
    uint32_t firstRiffFrames_ = 0;
    uint32_t maxChunk_ = 0;
};

}  // namespace vfw
