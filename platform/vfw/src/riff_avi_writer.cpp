/*
 * Writes one video stream as an AVI file with the OpenDML extension. The first writeFrame, or
 * finish when no frame came, writes a header block built from the current counts and opens a movi
 * list. Each frame becomes a 00db or 00dc chunk recorded for the current segment. When the next
 * chunk would carry the current RIFF list past riffLimit_, closeSegment writes its ix00 index, a
 * super-index slot and, for the first list only, idx1, patches the sizes, and an AVIX list
 * follows. finish closes the last segment and rewrites the header in place. After any failure,
 * failed_ makes later calls refuse.
 */
#include "riff_avi_writer.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace vfw {
namespace {

// The first character goes in the low byte, so the bytes on disk read in the written order.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAvifIsInterleaved = 0x100;
constexpr uint32_t kIndexFlagKeyFrame = 0x10;
// In ix00 entries, this bit set on the size marks a frame that is not a key frame.
constexpr uint32_t kNotKeyFrameBit = 0x80000000u;
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr uint32_t kDmlhSize = 248;

// Little-endian appender for the header block and the index chunks.
class Bytes {
public:
    std::vector<uint8_t> data;
    void u8(uint8_t v) { data.push_back(v); }
    void u16(uint16_t v) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
    void u32(uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
    void u64(uint64_t v) { u32(uint32_t(v)); u32(uint32_t(v >> 32)); }
    void tag(uint32_t v) { u32(v); }
    void zeros(std::size_t n) { data.insert(data.end(), n, 0); }
    void bytes(const std::vector<uint8_t>& b) { data.insert(data.end(), b.begin(), b.end()); }
    // Opens a LIST or chunk whose size is set by close().
    std::size_t open(uint32_t id)
    {
        tag(id);
        u32(0);
        return data.size();
    }
    // The body is padded to an even length, and that length, pad included, goes into the four
    // bytes before start: 5 body bytes are stored as 6.
    void close(std::size_t start)
    {
        if ((data.size() - start) & 1)
            u8(0);
        uint32_t size = uint32_t(data.size() - start);
        for (int i = 0; i < 4; ++i)
            data[start - 4 + i] = uint8_t(size >> (8 * i));
    }
};

}  // namespace

RiffAviWriter::RiffAviWriter(int fd, uint64_t riffLimit) : fd_(fd), riffLimit_(riffLimit) {}

RiffAviWriter::~RiffAviWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void RiffAviWriter::setStream(const AviStreamSettings& settings)
{
    stream_ = settings;
    hasStream_ = true;
}

// The stream number is always "00", so "dc" yields '00dc'.
uint32_t RiffAviWriter::chunkId(const char* suffix) const
{
    return uint32_t('0') | uint32_t('0') << 8 | uint32_t(uint8_t(suffix[0])) << 16 |
           uint32_t(uint8_t(suffix[1])) << 24;
}

std::vector<uint8_t> RiffAviWriter::buildHeader() const
{
    // indx always reserves kSuperIndexSlots 16-byte slots and every count has a fixed width, so
    // the block built at finish has the same length as the one written at start while the stream
    // settings stay the same.
    const uint32_t dataId = chunkId(stream_.compressed ? "dc" : "db");
    const double frameSeconds = stream_.rate ? double(stream_.scale) / stream_.rate : 0.0;
    Bytes b;
    std::size_t riff = b.open(fourcc("RIFF"));
    b.tag(fourcc("AVI "));
    std::size_t hdrl = b.open(fourcc("LIST"));
    b.tag(fourcc("hdrl"));

    std::size_t avih = b.open(fourcc("avih"));
    // Microseconds per frame: scale 1 and rate 25 give 0.04 s, so 40000.
    b.u32(uint32_t(std::lround(frameSeconds * 1e6)));
    // Largest chunk per frame time, capped at the 32-bit maximum: 100000 bytes every 0.04 s gives
    // 2500000.
    b.u32(frameSeconds > 0 ? uint32_t(std::min(4294967295.0, maxChunk_ / frameSeconds)) : 0);
    b.u32(0);  // padding granularity
    b.u32(kAvifHasIndex | kAvifIsInterleaved);
    // The main header counts only the first RIFF list's frames; dmlh below carries the total.
    b.u32(firstRiffFrames_);
    b.u32(0);  // initial frames
    b.u32(hasStream_ ? 1 : 0);
    b.u32(maxChunk_);
    b.u32(uint32_t(stream_.width));
    b.u32(uint32_t(stream_.height));
    b.zeros(16);
    b.close(avih);

    if (hasStream_) {
        std::size_t strl = b.open(fourcc("LIST"));
        b.tag(fourcc("strl"));
        std::size_t strh = b.open(fourcc("strh"));
        b.tag(fourcc("vids"));
        b.tag(stream_.handler);
        b.u32(0);   // flags
        b.u16(0);   // priority
        b.u16(0);   // language
        b.u32(0);   // initial frames
        b.u32(stream_.scale);
        b.u32(stream_.rate);
        b.u32(0);   // start
        b.u32(totalFrames_);
        b.u32(maxChunk_);
        b.u32(0xFFFFFFFFu);  // quality: default
        b.u32(0);   // sample size: varies
        b.u16(0);
        b.u16(0);
        b.u16(uint16_t(stream_.width));
        b.u16(uint16_t(stream_.height));
        b.close(strh);

        std::size_t strf = b.open(fourcc("strf"));
        b.bytes(stream_.format);
        b.close(strf);

        std::size_t indx = b.open(fourcc("indx"));
        b.u16(4);
        b.u8(0);
        b.u8(kIndexOfIndexes);
        b.u32(uint32_t(superIndex_.size()));
        b.tag(dataId);
        b.zeros(12);
        for (uint32_t i = 0; i < kSuperIndexSlots; ++i) {
            if (i < superIndex_.size()) {
                b.u64(superIndex_[i].offset);
                b.u32(superIndex_[i].size);
                b.u32(superIndex_[i].duration);
            } else {
                b.zeros(16);
            }
        }
        b.close(indx);
        b.close(strl);
    }

    std::size_t odml = b.open(fourcc("LIST"));
    b.tag(fourcc("odml"));
    std::size_t dmlh = b.open(fourcc("dmlh"));
    b.u32(totalFrames_);
    b.zeros(kDmlhSize - 4);
    b.close(dmlh);
    b.close(odml);
    b.close(hdrl);
    // The RIFF size is patched when the first list is closed; until then the
    // header claims what it holds.
    b.close(riff);
    return b.data;
}

// pos_ advances by every byte written, even when a later write fails.
bool RiffAviWriter::writeAll(const void* data, std::size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
        pos_ += uint64_t(n);
    }
    return true;
}

// pwrite leaves the descriptor's offset alone, so patching never disturbs the appending done
// through pos_.
bool RiffAviWriter::patchAt(uint64_t offset, const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool RiffAviWriter::patchU32(uint64_t offset, uint32_t value)
{
    Bytes b;
    b.u32(value);
    return patchAt(offset, b.data);
}

bool RiffAviWriter::startFile()
{
    started_ = true;
    std::vector<uint8_t> header = buildHeader();
    if (!writeAll(header.data(), header.size()))
        return false;
    return openSegment();
}

// Segment 0 reuses the RIFF list that the header opened (riffStart_ 0); later segments write an
// AVIX RIFF header whose size closeSegment patches.
bool RiffAviWriter::openSegment()
{
    Bytes b;
    if (segment_ > 0) {
        riffStart_ = pos_;
        b.tag(fourcc("RIFF"));
        b.u32(0);
        b.tag(fourcc("AVIX"));
    }
    moviStart_ = pos_ + b.data.size();
    b.tag(fourcc("LIST"));
    // The movi list starts with size 4 (just its tag), patched when the segment closes.
    b.u32(4);
    b.tag(fourcc("movi"));
    segmentEntries_.clear();
    return writeAll(b.data.data(), b.data.size());
}

// Order matters: ix00 goes inside movi before the movi size is patched so the list covers it; idx1
// follows movi only in the first RIFF list; the RIFF size is patched last. A full super index
// fails before anything is written.
bool RiffAviWriter::closeSegment()
{
    const uint32_t dataId = chunkId(stream_.compressed ? "dc" : "db");
    const uint32_t n = uint32_t(segmentEntries_.size());
    if (n > 0) {
        if (superIndex_.size() >= kSuperIndexSlots)
            return false;
        Bytes ix;
        std::size_t chunk = ix.open(fourcc("ix00"));
        ix.u16(2);
        ix.u8(0);
        ix.u8(kIndexOfChunks);
        ix.u32(n);
        ix.tag(dataId);
        ix.u64(moviStart_);
        ix.u32(0);
        for (const IndexEntry& e : segmentEntries_) {
            // ix00 offsets are relative to moviStart_ and point at chunk data, while idx1 offsets
            // are relative to the movi tag and point at the chunk header. A chunk at moviStart_ +
            // 12 is stored as 20 here and as 4 in idx1.
            ix.u32(uint32_t(e.chunkOffset + 8 - moviStart_));
            ix.u32(e.size | (e.keyFrame ? 0 : kNotKeyFrameBit));
        }
        ix.close(chunk);
        // pos_ is read before the write, so the slot holds the offset of the ix00 header.
        superIndex_.push_back({pos_, uint32_t(ix.data.size()), n});
        if (!writeAll(ix.data.data(), ix.data.size()))
            return false;
    }
    if (!patchU32(moviStart_ + 4, uint32_t(pos_ - (moviStart_ + 8))))
        return false;
    if (segment_ == 0) {
        firstRiffFrames_ = n;
        Bytes idx;
        std::size_t chunk = idx.open(fourcc("idx1"));
        for (const IndexEntry& e : segmentEntries_) {
            idx.tag(dataId);
            idx.u32(e.keyFrame ? kIndexFlagKeyFrame : 0);
            idx.u32(uint32_t(e.chunkOffset - (moviStart_ + 8)));
            idx.u32(e.size);
        }
        idx.close(chunk);
        if (!writeAll(idx.data.data(), idx.data.size()))
            return false;
    }
    segmentEntries_.clear();
    return patchU32(riffStart_ + 4, uint32_t(pos_ - (riffStart_ + 8)));
}

bool RiffAviWriter::writeFrame(const void* data, uint32_t size, bool keyFrame)
{
    if (failed_ || finished_ || !hasStream_)
        return false;
    if (!started_ && !startFile())
        return failed_ = true, false;
    // Header, data and a pad byte for odd sizes: size 5 takes 8 + 5 + 1 = 14 bytes.
    const uint64_t chunkBytes = 8 + uint64_t(size) + (size & 1);
    // Rollover happens only when the segment already holds a chunk, so a chunk larger than the
    // limit still goes into a fresh segment.
    if (!segmentEntries_.empty() && pos_ + chunkBytes - riffStart_ > riffLimit_) {
        if (!closeSegment())
            return failed_ = true, false;
        ++segment_;
        if (!openSegment())
            return failed_ = true, false;
    }
    uint8_t head[8];
    const uint32_t id = chunkId(stream_.compressed ? "dc" : "db");
    for (int i = 0; i < 4; ++i) {
        head[i] = uint8_t(id >> (8 * i));
        head[4 + i] = uint8_t(size >> (8 * i));
    }
    static const uint8_t pad = 0;
    // The third part carries the pad byte only when size is odd.
    iovec parts[3] = {{head, 8}, {const_cast<void*>(data), size}, {const_cast<uint8_t*>(&pad), size & 1u}};
    const uint64_t chunkOffset = pos_;
    // Whole chunks only: a short write is finished by writeAll.
    ssize_t n;
    do {
        n = ::writev(fd_, parts, 3);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return failed_ = true, false;
    pos_ += uint64_t(n);
    // On a short writev, the bytes past the first n are gathered and written: with n = 10 of 14,
    // the last 4 follow.
    if (uint64_t(n) < chunkBytes) {
        std::vector<uint8_t> rest;
        uint64_t skip = uint64_t(n);
        for (const iovec& part : parts) {
            const uint8_t* p = static_cast<const uint8_t*>(part.iov_base);
            for (std::size_t i = 0; i < part.iov_len; ++i) {
                if (skip > 0)
                    --skip;
                else
                    rest.push_back(p[i]);
            }
        }
        if (!writeAll(rest.data(), rest.size()))
            return failed_ = true, false;
    }
    // A frame is indexed only once its whole chunk is in the file.
    segmentEntries_.push_back({chunkOffset, size, keyFrame});
    ++totalFrames_;
    if (size > maxChunk_)
        maxChunk_ = size;
    return true;
}

bool RiffAviWriter::finish()
{
    // A second call reports the first call's outcome.
    if (finished_)
        return !failed_;
    finished_ = true;
    if (failed_)
        return false;
    // A file with no frames still gets a header and an empty movi list.
    if (!started_ && !startFile())
        return failed_ = true, false;
    if (!closeSegment())
        return failed_ = true, false;
    std::vector<uint8_t> header = buildHeader();
    // The first RIFF list's size was patched by closeSegment; keep it.
    std::vector<uint8_t> body(header.begin() + 8, header.end());
    if (!patchAt(8, body))
        return failed_ = true, false;
    return true;
}

}  // namespace vfw
