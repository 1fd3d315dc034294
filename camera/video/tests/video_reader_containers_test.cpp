// The video reader on the containers and codecs users' files come in: MPEG
// program and transport streams (progressive and interlaced), H.264 in four
// containers, 10-bit H.264 and HEVC, VP8 and VP9 in WebM, Motion JPEG and raw
// AVIs, each whole and cut short at two places; files whose container
// misleads a reader that believes it (XviD's packed B-frames, DivX 3 and
// WMV2 AVIs cut short, joined transport streams, a picture size change,
// open-GOP H.264, an MP4 spliced from clips of several rates); and hand-made
// AVIs whose chunks code no picture. One table: frame i is the same picture
// however it is reached (read in order, backwards, shuffled, and through the
// file capturer by a seek to frame i's time), and it is the i-th picture
// ffmpeg decodes, byte for byte (in an AVI, an empty chunk is a frame that
// repeats the one before); the count is the number of frames ffmpeg
// decodes. (A copy cut inside a packet is held to that up to the cut: see
// cutCopyFrames.)
//
// Every row prints a line "[ table ] <row>: count ours (ffmpeg's), frames
// differing per way", so one run shows the whole table.
//
// TX_VIDEO_TABLE_SMALL=1 makes the table small enough to run under valgrind
// (make test-valgrind-video): one-second clips, every frame in order and a
// few seeks each way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numeric>
#include <random>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "TxVideo.hpp"
#include "camera/components.h"
#include "camera/file_capturer.h"
#include "ffmpeg/video_file.h"
#include "tx_test/files.h"
#include "tx_test/samples.h"
#include "video_test_support.h"

using namespace videotest;
using Bytes = tx::test::Bytes;
using tx::test::TempDir;

namespace {

bool smallTable()
{
    const char* small = std::getenv("TX_VIDEO_TABLE_SMALL");
    return small != nullptr && *small != '\0' && *small != '0';
}

// The clips: 160 x 120, 2 s at 25 frames per second (1 s when small), two to
// four groups of pictures. (At smaller sizes H.264's first picture, with the
// encoder's settings written into it, holds half the file.)
struct ClipShape {
    int width, height, frames;
};
ClipShape clipShape()
{
    return {160, 120, smallTable() ? 25 : 50};
}

// What a file must read as: frame n byte for byte as frames[n], a count
// between fewest and most, and every counted frame past frames the same bytes
// every way or -1 every way.
struct Expected {
    const char* source;  // who says so: ffmpeg, or the test that wrote the file
    std::vector<Bytes> frames;
    int fewest, most;
};

// ffmpeg's decoding of the file's first video stream, every picture it gives
// in the order it gives them (none dropped or repeated for a rate), as
// packed RGB.
std::vector<Bytes> ffmpegPictures(const std::string& path, int width, int height)
{
    std::string bytes;
    run("ffmpeg -v quiet -i '" + path + "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -", &bytes);
    const std::size_t frameSize = std::size_t(width) * height * 3;
    std::vector<Bytes> pictures;
    for (std::size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
        pictures.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + frameSize));
    return pictures;
}

// A copy cut inside a packet: its frames are the whole file's up to the
// damage, where ffmpeg's pictures of the copy part from those of the whole
// (the cut picture, or a B-frame the cut left out). Past it, what a frame
// shows is not the whole file's: a decoder paints missing data its own way
// (ffmpeg's bytes there change with its threads). So those frames only need
// to read the same every way; the count is the pictures ffmpeg gives (a
// cut-off picture that gives none is no frame).
Expected cutCopyFrames(const std::vector<Bytes>& copy, const std::vector<Bytes>& whole)
{
    std::size_t same = 0;
    while (same < copy.size() && same < whole.size() && copy[same] == whole[same])
        ++same;
    const int pictures = int(copy.size());
    return {"ffmpeg", std::vector<Bytes>(copy.begin(), copy.begin() + long(same)), pictures, pictures};
}

struct ObjectRelease {
    void operator()(IBCommonObj* o) const { o->Release(); }
};
using ObjectPtr = std::unique_ptr<IBCommonObj, ObjectRelease>;

// A file read through the file capturer alone, frame by frame, as the reader
// reads a frame it seeks to: a seek to the frame's time plays one frame.
class FileCapture {
public:
    // False when the file cannot be opened this way.
    bool open(const std::string& path)
    {
        if (!capturer_ || !files_)
            return false;
        try {
            files_->AttachCapturer(capturer_);
            if (files_->AddFileW(widen(path).c_str(), 0) != 0)
                return false;
            capturer_->OpenDefault(1);
            files_->SetRealTime(0, 0);
            if (capturer_->Start())
                return false;
            IMultipletCapabilities* caps = capturer_->GetDeviceCapabilities(0);
            if (caps == nullptr)
                return false;
            float rate = 0;
            caps->GetFormatRate(0, 0, &rate);
            caps->Release();
            rate_ = rate;
            // Asked for its length and count first, as the reader asks.
            files_->GetDuration(0);
            files_->GetFrameCount(0);
        } catch (int) {
            return false;
        }
        return rate_ > 0;
    }
    ~FileCapture()
    {
        if (capturer_)
            capturer_->Stop();
        filesObject_.reset();
    }

    // Frame n, sought to at n / rate seconds; nothing when no frame comes.
    Bytes frameAt(int n)
    {
        const auto position = uint64_t(double(n) / rate_ * 1e7);
        Bytes frame;
        try {
            files_->Seek(0, uint32_t(position), int32_t(position >> 32), kSeekAbsolute);
            if (!capturer_->GrabFrames()) {
                if (TxImage* image = capturer_->GetImage(0, 0))
                    frame = packedRgb(image);
            }
        } catch (int) {
        }
        capturer_->ReleaseFrames();
        return frame;
    }

private:
    ObjectPtr capturerObject_{BCreateObject("Capturer2")};
    ObjectPtr filesObject_{BCreateFileCapturerObject("FileCapturer")};
    ICapturer2* capturer_ =
        capturerObject_ ? static_cast<ICapturer2*>(capturerObject_->QueryInterface("ICapturer2")) : nullptr;
    IFileCapturerConfig* files_ =
        filesObject_ ? static_cast<IFileCapturerConfig*>(filesObject_->QueryInterface("IFileCapturerConfig"))
                     : nullptr;
    double rate_ = 0;
};

// The orders frames are read in: every frame in order from the start, then
// backwards from the last, then shuffled (in a small table, a few frames
// backwards and a few shuffled).
struct Way {
    const char* name;
    std::vector<int> order;
};

std::vector<Way> waysToRead(int count)
{
    std::vector<int> forwards(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(forwards.begin(), forwards.end(), 0);
    std::vector<int> backwards(forwards.rbegin(), forwards.rend());
    std::vector<int> shuffled = forwards;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    if (smallTable() && count > 4) {
        backwards = {count - 1, count - 2, count / 2, 0};
        shuffled.resize(4);
    }
    return {{"in order", forwards}, {"backwards", backwards}, {"shuffled", shuffled}};
}

// The first differing frames, each with what it read as: "26=37" when it
// is the expected frame 37, "26=-1" when it failed, "26=?" otherwise.
struct Differing {
    std::vector<int> frames;
    std::string text;

    void add(int n, const Bytes& read, const std::vector<Bytes>& expected)
    {
        frames.push_back(n);
        if (frames.size() > 12) {
            if (frames.size() == 13)
                text += " ...";
            return;
        }
        std::string as = "?";
        if (read.empty())
            as = "-1";
        for (std::size_t j = 0; j < expected.size() && as == "?"; ++j)
            if (expected[j] == read)
                as = std::to_string(j);
        text += (text.empty() ? "" : " ") + std::to_string(n) + "=" + as;
    }
};

// Through the file capturer alone, as the reader reads a frame it seeks to:
// a seek to frame n's time plays frame n, forwards and back. Its part of the
// table's line.
std::string expectSeeksThroughFileCapturer(const std::string& path, const Expected& expected)
{
    const int exact = int(expected.frames.size());
    FileCapture capture;
    if (!capture.open(path)) {
        ADD_FAILURE() << "the file capturer cannot open " << path;
        return "file capturer: does not open";
    }
    std::vector<int> sought;
    for (int n : {exact / 2 + 1, 0, exact - 2, exact / 3})
        if (n >= 0 && n < exact && std::find(sought.begin(), sought.end(), n) == sought.end())
            sought.push_back(n);
    Differing wrong;
    for (int n : sought) {
        const Bytes frame = capture.frameAt(n);
        if (frame != expected.frames[std::size_t(n)])
            wrong.add(n, frame, expected.frames);
    }
    EXPECT_TRUE(wrong.frames.empty()) << "sought through the file capturer, frames differ (frame=what it read as): "
                                      << wrong.text;
    return "file capturer " + std::to_string(wrong.frames.size()) + "/" + std::to_string(sought.size()) + " differ";
}

// The reader: its count, and every frame read each way. Its part of the
// table's line.
std::string expectReadsEveryWay(const std::string& path, const Expected& expected)
{
    const int exact = int(expected.frames.size());
    const std::string wanted = expected.source + std::string(" ") + std::to_string(expected.fewest) +
                               (expected.most > expected.fewest ? " to " + std::to_string(expected.most) : "");
    auto reader = openReader(path);
    if (!reader)
        return "does not open (" + wanted + ")";
    const int count = countOf(reader.get());
    EXPECT_TRUE(count >= expected.fewest && count <= expected.most) << "count " << count << ", " << wanted;
    std::string line = "count " + std::to_string(count) + " (" + wanted + ")";

    // Frame n as first read in order: what a frame past the exact ones must
    // read as the other ways.
    std::vector<Bytes> firstRead(static_cast<std::size_t>(std::max(count, 0)));
    bool firstWay = true;
    for (const Way& way : waysToRead(count)) {
        Differing differing;
        for (int n : way.order) {
            const Bytes frame = frameAt(reader.get(), n);
            if (firstWay)
                firstRead[std::size_t(n)] = frame;
            if (n < exact ? frame != expected.frames[std::size_t(n)] : frame != firstRead[std::size_t(n)])
                differing.add(n, frame, expected.frames);
        }
        firstWay = false;
        EXPECT_TRUE(differing.frames.empty())
            << "read " << way.name << ", " << differing.frames.size() << " of " << way.order.size()
            << " frames differ (frame=what it read as): " << differing.text;
        line += ", " + std::string(way.name) + " " + std::to_string(differing.frames.size()) + "/" +
                std::to_string(way.order.size()) + " differ";
    }
    return line;
}

// The file through the reader, and a copy of it, a file met for the first
// time, through the file capturer; one line of the table.
void expectEveryWay(const std::string& row, const std::string& path, const Expected& expected)
{
    ASSERT_FALSE(expected.frames.empty()) << expected.source << " has no frame of " << path;
    const std::filesystem::path original(path);
    const std::string copy = (original.parent_path() / ("captured_" + original.filename().string())).string();
    std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing);
    const std::string captured = expectSeeksThroughFileCapturer(copy, expected);
    const std::string read = expectReadsEveryWay(path, expected);
    std::printf("[ table ] %-36s %s, %s\n", row.c_str(), read.c_str(), captured.c_str());
}

// The formats: ffmpeg's encoder and muxer arguments. B-frames and groups of
// 12 to 15 pictures where the codec has them.
struct Format {
    const char* name;
    const char* extension;
    const char* encoder;  // the encoder ffmpeg must have
    const char* args;
    int width = 0, height = 0;  // the picture's size; 0: the clips' own
};

const Format kFormats[] = {
    {"mpeg1_ps", ".mpg", "mpeg1video", "-c:v mpeg1video -g 12 -bf 2 -f mpeg"},
    {"mpeg2_ps", ".mpg", "mpeg2video", "-c:v mpeg2video -g 12 -bf 2 -f vob"},
    {"mpeg1_ts", ".ts", "mpeg1video", "-c:v mpeg1video -g 12 -bf 2 -f mpegts"},
    {"mpeg2_ts", ".ts", "mpeg2video", "-c:v mpeg2video -g 15 -bf 2 -f mpegts"},
    {"mpeg2_interlaced_ts", ".ts", "mpeg2video",
     "-c:v mpeg2video -g 12 -bf 2 -flags +ilme+ildct -top 1 -f mpegts"},
    {"h264_ts", ".ts", "libx264", "-c:v libx264 -g 12 -bf 3 -f mpegts"},
    // Many of its packets, key frames among them, carry neither time stamps
    // nor a byte position; B-pyramids leave the lost times in no even order.
    {"h264_ps", ".mpg", "libx264", "-c:v libx264 -g 12 -bf 3 -f vob"},
    {"h264_mp4", ".mp4", "libx264", "-c:v libx264 -g 12 -bf 3 -movflags +faststart"},
    {"h264_mkv", ".mkv", "libx264", "-c:v libx264 -g 12 -bf 3"},
    {"h264_avi", ".avi", "libx264", "-c:v libx264 -g 12 -bf 3"},
    {"h264_10bit_mkv", ".mkv", "libx264", "-c:v libx264 -g 12 -bf 3 -pix_fmt yuv420p10le"},
    {"hevc_10bit_mp4", ".mp4", "libx265",
     "-c:v libx265 -g 12 -bf 3 -pix_fmt yuv420p10le -x265-params log-level=error -tag:v hvc1 -movflags +faststart"},
    {"vp8_webm", ".webm", "libvpx", "-c:v libvpx -g 12 -b:v 400k"},
    {"vp9_webm", ".webm", "libvpx-vp9", "-c:v libvpx-vp9 -g 12 -b:v 400k"},
    {"mjpeg_avi", ".avi", "mjpeg", "-c:v mjpeg -q:v 3"},
    {"raw_avi", ".avi", "rawvideo", "-c:v rawvideo -pix_fmt bgr24"},
};

// The copies of each file: whole, and cut short at two places, as a download
// or a copy that stopped leaves them. An AVI's second cut falls inside its
// idx1 index, after half of its entries: every frame is still in the file.
enum class Copy { kWhole, kCutNearHalf, kCutLate };

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }
void PrintTo(Copy copy, std::ostream* out)
{
    *out << (copy == Copy::kWhole ? "whole" : copy == Copy::kCutNearHalf ? "cut near half" : "cut late");
}

bool isAvi(const Format& format) { return std::string(format.extension) == ".avi"; }

std::string copyName(const Format& format, Copy copy)
{
    switch (copy) {
    case Copy::kWhole:
        return "whole";
    case Copy::kCutNearHalf:
        return "cut_at_45_percent";
    case Copy::kCutLate:
        break;
    }
    return isAvi(format) ? "cut_in_index" : "cut_at_80_percent";
}

uint32_t littleEndian32(const Bytes& bytes, std::size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The bytes an AVI keeps cut inside its idx1 index, 5 bytes into the entry
// after the first kept(entries) ones; 0 without an index.
template <typename Kept>
std::size_t cutInIndex(const Bytes& whole, Kept kept)
{
    const std::string text(whole.begin(), whole.end());
    const std::size_t index = text.rfind("idx1");
    if (index == std::string::npos || index + 8 > whole.size())
        return 0;
    return index + 8 + 16 * std::size_t(kept(littleEndian32(whole, index + 4) / 16)) + 5;
}

// The bytes a copy keeps of the whole file.
std::size_t keptBytes(const Bytes& whole, const Format& format, Copy copy)
{
    if (copy == Copy::kWhole)
        return whole.size();
    if (copy == Copy::kCutNearHalf || !isAvi(format))
        return whole.size() * (copy == Copy::kCutNearHalf ? 45 : 80) / 100;
    return cutInIndex(whole, [](uint32_t entries) { return entries / 2; });
}

class ContainerTable : public ::testing::TestWithParam<std::tuple<Format, Copy>> {};

TEST_P(ContainerTable, FrameIIsFfmpegsFrameIEveryWay)
{
    SKIP_WITHOUT_PEERS();
    const auto& [format, copy] = GetParam();
    if (!haveEncoder(format.encoder))
        GTEST_SKIP() << "ffmpeg has no " << format.encoder << " encoder: row " << format.name << " is not run";
    ClipShape shape = clipShape();
    if (format.width > 0) {
        shape.width = format.width;
        shape.height = format.height;
    }
    TempDir dir;
    const std::string whole = dir.file(std::string("whole") + format.extension);
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(shape.width) + "x" +
                    std::to_string(shape.height) + ":rate=25 -frames:v " + std::to_string(shape.frames) + " " +
                    format.args + " '" + whole + "'"));
    std::string path = whole;
    if (copy != Copy::kWhole) {
        Bytes bytes = tx::test::readBytes(whole);
        const std::size_t kept = keptBytes(bytes, format, copy);
        ASSERT_GT(kept, 0u);
        ASSERT_LT(kept, bytes.size());
        bytes.resize(kept);
        path = dir.file("copy" + std::string(format.extension));
        tx::test::writeBytes(path, bytes);
    }
    const std::vector<Bytes> wholePictures = ffmpegPictures(whole, shape.width, shape.height);
    ASSERT_EQ(int(wholePictures.size()), shape.frames);
    const std::vector<Bytes> pictures = ffmpegPictures(path, shape.width, shape.height);
    // Cut inside its index, an AVI keeps every packet whole.
    const bool cutsAPacket = copy == Copy::kCutNearHalf || (copy == Copy::kCutLate && !isAvi(format));
    const int count = int(pictures.size());
    const Expected expected =
        cutsAPacket ? cutCopyFrames(pictures, wholePictures) : Expected{"ffmpeg", pictures, count, count};
    expectEveryWay(std::string(format.name) + " " + copyName(format, copy), path, expected);
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<Format, Copy>>& info)
{
    const Format& format = std::get<0>(info.param);
    return std::string(format.name) + "_" + copyName(format, std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Files, ContainerTable,
                         ::testing::Combine(::testing::ValuesIn(kFormats),
                                            ::testing::Values(Copy::kWhole, Copy::kCutNearHalf, Copy::kCutLate)),
                         rowName);

// Program streams whose seeks lean on the guards of a jump by byte position.
// At a low bit rate a 2 KB pack holds several pictures, and many a key frame
// starts inside a pack whose time stamp belongs to the picture before it:
// after a jump, the demultiplexer guesses the times of such pictures, and a
// picture before the key frame can come out under the key frame's decoding
// time. Only its size tells it from the key frame.
const Format kSeekGuardFormats[] = {
    {"mpeg1_ps_low_rate", ".mpg", "mpeg1video", "-c:v mpeg1video -g 12 -bf 2 -b:v 200k -f mpeg", 320, 240},
    {"mpeg2_ps_low_rate", ".mpg", "mpeg2video", "-c:v mpeg2video -g 12 -bf 2 -b:v 200k -f vob", 320, 240},
};

INSTANTIATE_TEST_SUITE_P(SeekGuards, ContainerTable,
                         ::testing::Combine(::testing::ValuesIn(kSeekGuardFormats),
                                            ::testing::Values(Copy::kWhole, Copy::kCutNearHalf, Copy::kCutLate)),
                         rowName);

// Files that mislead a reader that believes its container: XviD's packed
// B-frames in AVI and Matroska, AVIs cut short in codecs whose key frames
// only the decoder knows, transport streams joined end to end (time stamps
// restart; the second half from another source, so a wrong half shows), a
// transport stream whose picture size changes, open-GOP H.264, MP4 clips
// of different rates spliced by ffmpeg's concat demuxer into an MP4 and
// into a transport stream (time stamps overlap), and an MP4 two of whose
// pictures share a composition time. Frame i is the i-th picture ffmpeg decodes, every way; past a
// size change at the first picture's size, as ffmpeg's rawvideo output
// scales it.
struct Clip {
    const char* source;  // ffmpeg's lavfi source
    int scale;           // times the clip shape's width and height
    int rate;
    int share;           // percent of the file's frames
    std::string args;    // ffmpeg's encoder and muxer arguments
};

enum class Join { kCat, kConcatDemuxer };

// Whole (0, 0), cut at a percentage of its bytes, or cut inside its idx1
// index after so many entries.
struct Cut {
    int percent, indexEntries;
};

struct Made {
    const char* name;
    const char* extension;
    const char* encoder;       // the encoder ffmpeg must have
    std::vector<Clip> clips;   // joined
    Join join;
    Cut cut;
    int extraFrames = 0;  // beyond the clip shape's
    void (*edit)(Bytes&) = nullptr;  // what is changed in the joined file's bytes
};

constexpr Cut kWholeFile{0, 0};
constexpr Cut kCutNearHalf{45, 0};
const std::string kOpenGop = "-c:v libx264 -bf 3 -x264-params open-gop=1:keyint=24:min-keyint=24:scenecut=0";

uint32_t bigEndian32(const Bytes& bytes, std::size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           uint32_t(bytes[at + 3]);
}

// An MP4 (its index first) in which a picture shown before the one decoded
// before it is given that one's composition time: two pictures share a
// time, and only the decoder tells their order. Its first such picture
// whose composition offset has an entry of its own in the ctts box; the
// file is left as it is when there is none.
void shareACompositionTime(Bytes& mp4)
{
    const std::string text(mp4.begin(), mp4.end());
    const std::size_t ctts = text.find("ctts"), stts = text.find("stts");
    if (ctts == std::string::npos || stts == std::string::npos || stts + 20 > mp4.size())
        return;
    const int64_t step = bigEndian32(mp4, stts + 16);  // the first run's decoding step
    const uint32_t entries = bigEndian32(mp4, ctts + 8);
    for (uint32_t k = 1; k < entries && ctts + 20 + 8 * std::size_t(k) <= mp4.size(); ++k) {
        const std::size_t entry = ctts + 12 + 8 * std::size_t(k);
        const int64_t before = int32_t(bigEndian32(mp4, entry - 4)), offset = int32_t(bigEndian32(mp4, entry + 4));
        if (bigEndian32(mp4, entry) == 1 && offset + step < before) {
            const uint32_t shared = uint32_t(before - step);
            for (int b = 0; b < 4; ++b)
                mp4[entry + 4 + std::size_t(b)] = uint8_t(shared >> (24 - 8 * b));
            return;
        }
    }
}

// Two halves joined end to end, the second from another source.
std::vector<Clip> halves(int scale1, int scale2, const std::string& args)
{
    return {{"testsrc2", scale1, 25, 50, args}, {"testsrc", scale2, 25, 50, args}};
}

std::vector<Clip> oneClipAt(int scale, const std::string& args) { return {{"testsrc2", scale, 25, 100, args}}; }
std::vector<Clip> oneClip(const std::string& args) { return oneClipAt(1, args); }

// 15, 30 and 25 frames per second: 10, 20 and 20 frames (5, 10, 10).
std::vector<Clip> clipsOfThreeRates(const std::string& args)
{
    return {{"testsrc2", 1, 15, 20, args}, {"testsrc", 1, 30, 40, args}, {"testsrc2", 1, 25, 40, args}};
}

const Made kMade[] = {
    {"xvid_bf1_avi", ".avi", "libxvid", oneClip("-c:v libxvid -g 12 -bf 1"), Join::kCat, kWholeFile},
    {"xvid_bf2_avi", ".avi", "libxvid", oneClip("-c:v libxvid -g 12 -bf 2"), Join::kCat, kWholeFile},
    {"xvid_bf2_mkv", ".mkv", "libxvid", oneClip("-c:v libxvid -g 12 -bf 2"), Join::kCat, kWholeFile},
    {"msmpeg4v3_avi", ".avi", "msmpeg4", oneClip("-c:v msmpeg4 -g 12"), Join::kCat, {30, 0}},
    {"msmpeg4v3_avi", ".avi", "msmpeg4", oneClip("-c:v msmpeg4 -g 12"), Join::kCat, {0, 10}},
    {"wmv2_avi", ".avi", "wmv2", oneClip("-c:v wmv2 -g 12"), Join::kCat, {50, 0}},
    // The other codecs whose key frames FFmpeg cannot parse, or whose parser
    // (H.263's) does not read picture types, cut short.
    {"wmv1_avi", ".avi", "wmv1", oneClip("-c:v wmv1 -g 12"), Join::kCat, {50, 0}},
    {"msmpeg4v2_avi", ".avi", "msmpeg4v2", oneClip("-c:v msmpeg4v2 -g 12"), Join::kCat, {50, 0}},
    {"h263p_avi", ".avi", "h263p", oneClip("-c:v h263p -g 12"), Join::kCat, {50, 0}},
    {"flv1_avi", ".avi", "flv", oneClip("-c:v flv -g 12"), Join::kCat, {50, 0}},
    {"cinepak_avi", ".avi", "cinepak", oneClip("-c:v cinepak -g 12"), Join::kCat, {50, 0}},
    {"mpeg2_ts_joined", ".ts", "mpeg2video", halves(1, 1, "-c:v mpeg2video -g 15 -bf 2 -f mpegts"), Join::kCat,
     kWholeFile},
    {"h264_ts_joined", ".ts", "libx264", halves(1, 1, "-c:v libx264 -g 12 -bf 3 -f mpegts"), Join::kCat, kWholeFile},
    {"mpeg2_ts_size_change", ".ts", "mpeg2video", halves(2, 8, "-c:v mpeg2video -g 12 -bf 2 -f mpegts"), Join::kCat,
     kWholeFile},
    // Ending in a short group of pictures (two frames past the clip shape's:
    // 52 or 27 frames, key frames every 24), whose last picture a reader
    // that cuts the file at key frames loses.
    {"h264_open_gop_mkv", ".mkv", "libx264", oneClip(kOpenGop), Join::kCat, kWholeFile, 2},
    {"h264_open_gop_mkv", ".mkv", "libx264", oneClip(kOpenGop), Join::kCat, kCutNearHalf, 2},
    {"h264_open_gop_mp4", ".mp4", "libx264", oneClip(kOpenGop + " -movflags +faststart"), Join::kCat, kWholeFile, 2},
    {"h264_open_gop_mp4", ".mp4", "libx264", oneClip(kOpenGop + " -movflags +faststart"), Join::kCat, kCutNearHalf, 2},
    {"h264_open_gop_ts", ".ts", "libx264", oneClip(kOpenGop), Join::kCat, kWholeFile, 2},
    {"h264_open_gop_ts", ".ts", "libx264", oneClip(kOpenGop), Join::kCat, kCutNearHalf, 2},
    // Pictures large enough to be decoded on frame threads, which tell of a
    // packet that did not decode (the cut one) a call or more after it, and
    // fill the cut picture from where decoding started.
    {"h264_1280x960_mp4", ".mp4", "libx264", oneClipAt(8, "-c:v libx264 -g 12 -bf 3 -movflags +faststart"),
     Join::kCat, kCutNearHalf},
    {"h264_1280x960_ts", ".ts", "libx264", oneClipAt(8, "-c:v libx264 -g 12 -bf 3 -f mpegts"), Join::kCat,
     kCutNearHalf},
    {"h264_mp4_spliced_vfr", ".mp4", "libx264", clipsOfThreeRates("-c:v libx264 -g 12 -bf 3"), Join::kConcatDemuxer,
     kWholeFile},
    // The same clips recorded as MP4 (their edit lists shift their times),
    // spliced into a transport stream: decoding times rise, but a key
    // frame's group is shown before the end of the group ahead of it.
    {"h264_ts_spliced_from_mp4", ".ts", "libx264", clipsOfThreeRates("-c:v libx264 -g 12 -bf 3 -f mp4"),
     Join::kConcatDemuxer, kWholeFile},
    // Whole, its order is learnt a group at a time from its index; cut, from
    // reading its packets.
    {"h264_mp4_shared_composition_time", ".mp4", "libx264", oneClip("-c:v libx264 -g 12 -bf 3 -movflags +faststart"),
     Join::kCat, kWholeFile, 0, shareACompositionTime},
    {"h264_mp4_shared_composition_time", ".mp4", "libx264", oneClip("-c:v libx264 -g 12 -bf 3 -movflags +faststart"),
     Join::kCat, kCutNearHalf, 0, shareACompositionTime},
};

void PrintTo(const Made& made, std::ostream* out) { *out << made.name; }

std::string cutName(Cut cut)
{
    if (cut.percent > 0)
        return "cut_at_" + std::to_string(cut.percent) + "_percent";
    if (cut.indexEntries > 0)
        return "cut_in_index_after_" + std::to_string(cut.indexEntries);
    return "whole";
}

// The file's clips, each encoded by ffmpeg and joined: with cat, or by
// ffmpeg's concat demuxer (-c copy). Its path, or nothing.
std::string makeJoined(const TempDir& dir, const Made& made, const ClipShape& shape)
{
    std::string parts, list;
    for (std::size_t i = 0; i < made.clips.size(); ++i) {
        const Clip& clip = made.clips[i];
        const int frames = shape.frames * clip.share / 100 + made.extraFrames;
        const std::string part = dir.file("part" + std::to_string(i) + made.extension);
        if (!run("ffmpeg -v error -y -f lavfi -i " + std::string(clip.source) +
                 "=size=" + std::to_string(shape.width * clip.scale) + "x" + std::to_string(shape.height * clip.scale) +
                 ":rate=" + std::to_string(clip.rate) + " -frames:v " + std::to_string(frames) + " " + clip.args +
                 " '" + part + "'"))
            return {};
        parts += " '" + part + "'";
        list += "file '" + part + "'\n";
    }
    const std::string whole = dir.file(std::string("whole") + made.extension);
    if (made.join == Join::kCat)
        return run("cat" + parts + " > '" + whole + "'") ? whole : std::string();
    const std::string listPath = dir.file("list.txt");
    tx::test::writeBytes(listPath, Bytes(list.begin(), list.end()));
    return run("ffmpeg -v error -y -f concat -safe 0 -i '" + listPath + "' -c copy '" + whole + "'") ? whole
                                                                                                     : std::string();
}

// The sizes of an AVI's chunks of its first video stream, in the order of
// its movi list, as far as the file goes.
std::vector<uint32_t> videoChunkSizes(const Bytes& avi)
{
    const std::string text(avi.begin(), avi.end());
    std::vector<uint32_t> sizes;
    std::size_t at = text.find("movi");
    if (at == std::string::npos)
        return sizes;
    for (at += 4; at + 8 <= avi.size();) {
        const std::string id = text.substr(at, 4);
        const uint32_t size = littleEndian32(avi, at + 4);
        if (id == "LIST") {
            at += 12;
            continue;
        }
        if (id == "idx1")
            break;
        if (id == "00dc" || id == "00db")
            sizes.push_back(size);
        at += 8 + std::size_t(size) + (size & 1);
    }
    return sizes;
}

// The empty chunks an MPEG-4 encoder with B-frames writes after an AVI's
// first picture, one per B-frame of delay. ffmpeg drops empty chunks; each
// is a frame that repeats the one before, so frame i is ffmpeg's picture
// max(0, i - d), frames 1 to d repeating frame 0.
int repeatsOfFirstFrame(const Bytes& avi)
{
    const std::vector<uint32_t> sizes = videoChunkSizes(avi);
    int repeats = 0;
    while (!sizes.empty() && sizes[0] != 0 && std::size_t(repeats) + 1 < sizes.size() && sizes[repeats + 1] == 0)
        ++repeats;
    return repeats;
}

Expected withFirstFrameRepeated(const Expected& expected, int repeats)
{
    Expected shifted{expected.source, {}, expected.fewest + repeats, expected.most + repeats};
    for (int i = 0; i < int(expected.frames.size()) + repeats; ++i)
        shifted.frames.push_back(expected.frames[std::size_t(std::max(0, i - repeats))]);
    return shifted;
}

class MadeFileTable : public ::testing::TestWithParam<Made> {};

TEST_P(MadeFileTable, FrameIIsFfmpegsPictureIEveryWay)
{
    SKIP_WITHOUT_PEERS();
    const Made& made = GetParam();
    if (!haveEncoder(made.encoder))
        GTEST_SKIP() << "ffmpeg has no " << made.encoder << " encoder: row " << made.name << " is not run";
    const ClipShape shape = clipShape();
    TempDir dir;
    const std::string whole = makeJoined(dir, made, shape);
    ASSERT_FALSE(whole.empty()) << made.name;
    std::string path = whole;
    Bytes bytes = tx::test::readBytes(whole);
    if (made.edit != nullptr) {
        made.edit(bytes);
        tx::test::writeBytes(whole, bytes);
    }
    if (made.cut.percent > 0 || made.cut.indexEntries > 0) {
        const std::size_t kept = made.cut.percent > 0
                                     ? bytes.size() * std::size_t(made.cut.percent) / 100
                                     : cutInIndex(bytes, [&](uint32_t) { return uint32_t(made.cut.indexEntries); });
        ASSERT_GT(kept, 0u);
        ASSERT_LT(kept, bytes.size());
        bytes.resize(kept);
        path = dir.file("copy" + std::string(made.extension));
        tx::test::writeBytes(path, bytes);
    }
    // At the first picture's size.
    const int width = shape.width * made.clips[0].scale, height = shape.height * made.clips[0].scale;
    const std::vector<Bytes> pictures = ffmpegPictures(path, width, height);
    const int count = int(pictures.size());
    Expected expected = made.cut.percent > 0 ? cutCopyFrames(pictures, ffmpegPictures(whole, width, height))
                                             : Expected{"ffmpeg", pictures, count, count};
    std::string row = std::string(made.name) + " " + cutName(made.cut);
    if (std::string(made.extension) == ".avi") {
        const int repeats = repeatsOfFirstFrame(bytes);
        expected = withFirstFrameRepeated(expected, repeats);
        row += repeats > 0 ? ", d=" + std::to_string(repeats) : "";
    }
    expectEveryWay(row, path, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MadeFileTable, ::testing::ValuesIn(kMade), [](const auto& info) {
    return std::string(info.param.name) + "_" + cutName(info.param.cut);
});

// Hand-made AVIs of flat 32 x 24 DIB frames (make_dib_avi.py) whose empty
// chunks code no picture, with their idx1 index and without one (ffmpeg
// drops empty chunks, so what each frame shows is written here): an empty
// first chunk is a black frame, a later one repeats the frame before, and
// every chunk is a frame of its own.
struct EmptyChunks {
    const char* name;
    std::vector<std::string> chunks;  // a value per frame, "-" for an empty chunk
    std::vector<int> shown;
    bool indexed;
};

const EmptyChunks kEmptyChunks[] = {
    {"first_indexed", {"-", "40", "80", "120", "160"}, {0, 40, 80, 120, 160}, true},
    {"first_unindexed", {"-", "40", "80", "120", "160"}, {0, 40, 80, 120, 160}, false},
    {"middle_indexed", {"200", "40", "-", "120", "160"}, {200, 40, 40, 120, 160}, true},
    {"middle_unindexed", {"200", "40", "-", "120", "160"}, {200, 40, 40, 120, 160}, false},
    {"several_indexed", {"-", "-", "80", "-", "160", "-"}, {0, 0, 80, 80, 160, 160}, true},
    {"several_unindexed", {"-", "-", "80", "-", "160", "-"}, {0, 0, 80, 80, 160, 160}, false},
    {"last_indexed", {"10", "40", "80", "120", "-"}, {10, 40, 80, 120, 120}, true},
    {"last_unindexed", {"10", "40", "80", "120", "-"}, {10, 40, 80, 120, 120}, false},
};

void PrintTo(const EmptyChunks& c, std::ostream* out) { *out << c.name; }

class EmptyChunkTable : public ::testing::TestWithParam<EmptyChunks> {};

TEST_P(EmptyChunkTable, EveryChunkIsAFrameEveryWay)
{
    const EmptyChunks& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("chunks.avi");
    std::string command = "python3 '" + std::string(TX_TEST_SOURCE_DIR) + "/tests/make_dib_avi.py' " +
                          (c.indexed ? "" : "--no-index ") + "'" + path + "' 32 24";
    for (const std::string& value : c.chunks)
        command += " " + value;
    ASSERT_TRUE(run(command));
    Expected expected{"written", {}, int(c.shown.size()), int(c.shown.size())};
    for (int value : c.shown)
        expected.frames.emplace_back(std::size_t(32) * 24 * 3, uint8_t(value));
    expectEveryWay(std::string("dib_avi empty ") + c.name, path, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, EmptyChunkTable, ::testing::ValuesIn(kEmptyChunks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Files that must not take the reader outside its memory, whatever they
// hold; the sanitizer builds and valgrind see what a normal build cannot.
namespace {

// Opened: a count and frames that read or fail with -1. Refused: -1 and no
// reader. Either way, what the reader made of it.
std::string openAndReadAll(const std::string& path)
{
    TxVideoReader* raw = nullptr;
    const TxResultCode opened = TxVideoReaderCreate(widen(path).c_str(), &raw);
    tx::VideoReaderPtr reader(raw);
    if (opened != TX_OK) {
        EXPECT_EQ(opened, TX_ERROR_GENERAL);
        EXPECT_EQ(raw, nullptr);
        return "refused";
    }
    const int count = countOf(reader.get());
    EXPECT_GE(count, 0);
    int read = 0;
    for (int n = 0; n < count; ++n) {
        TxImage* image = nullptr;
        const TxResultCode result = TxVideoReaderGetFrame(reader.get(), n, &image);
        tx::ImagePtr owned(image);
        EXPECT_TRUE(result == TX_OK || result == TX_ERROR_GENERAL) << "frame " << n << ": " << result;
        read += result == TX_OK;
    }
    return "opened, " + std::to_string(read) + " of " + std::to_string(count) + " frames read";
}

}  // namespace

// Found by fuzzing: a transport stream of 2,040 bytes whose demuxer finds a
// second stream while the file's packets are being counted.
TEST(VideoReaderFiles, TransportStreamThatGainsAStreamWhileCounted)
{
    const std::string path = tx::test::fixturePath("ts_stream_added_while_counting.ts");
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    std::printf("[ file  ] ts_stream_added_while_counting.ts: %s\n", openAndReadAll(path).c_str());
}

// A stream header that says 64 x 64 over a PNG frame of 11,600 x 11,600
// 16-bit RGBA pixels: more than the video pixel limit (2^26), less than
// twice it. The file is refused when it is opened, or its frame fails; the
// frame is never decoded, and nothing of its size is allocated. FFmpeg's PNG
// decoder sizes its row buffers by the picture before it asks for the
// picture's memory: the bound it is opened with must refuse the picture. In
// the plain build the file is also opened and read in a fresh process (this
// test started again), whose peak resident size stays under 200 MB (the
// frame alone would take a gigabyte; opening and reading without it take
// tens of megabytes). The sanitizers and valgrind inflate a process's
// resident size with their own bookkeeping: there the bound alone is
// checked.
namespace {

constexpr int kLyingFrameSide = 11600;
constexpr long kMostPeakKiB = 200 * 1024;
// Set in the started-again process: the file it opens and reads.
constexpr const char* kLyingHeaderChild = "TX_LYING_HEADER_CHILD";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TX_TEST_SANITIZED 1
#endif
#endif

bool memoryIsInstrumented()
{
#if defined(TX_TEST_SANITIZED)
    return true;
#elif __has_include(<valgrind/valgrind.h>)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

// This process's peak resident size in KiB; -1 when the system does not say.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = -1;
    while (status >> key) {
        if (key == "VmHWM:" && status >> kib)
            return kib;
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

}  // namespace

TEST(VideoReaderFiles, FrameLargerThanItsHeaderSaysIsNotRead)
{
    ::unsetenv("TX_MAX_VIDEO_PIXELS");
    if (const char* path = std::getenv(kLyingHeaderChild)) {
        // The started-again process: what the reader made of the file, and
        // the peak it took.
        const std::string outcome = openAndReadAll(path);
        std::printf("[ child ] %ld %s\n", peakResidentKiB(), outcome.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    EXPECT_LT(ffmpeg::DecoderMaxPixels(), int64_t(kLyingFrameSide) * kLyingFrameSide)
        << "the decoders are opened with a bound that lets the frame through";
    TempDir dir;
    const std::string path = dir.file("lying_header.avi");
    const std::string side = std::to_string(kLyingFrameSide);
    ASSERT_TRUE(run("python3 '" + std::string(TX_TEST_SOURCE_DIR) + "/tests/make_png_avi.py' '" + path +
                    "' 64 64 " + side + " " + side));
    const std::string outcome = openAndReadAll(path);
    EXPECT_TRUE(outcome == "refused" || outcome.rfind("opened, 0 of", 0) == 0) << outcome;
    if (memoryIsInstrumented()) {
        std::printf("[ file  ] lying_header.avi: %s, decoders bound to %lld pixels\n", outcome.c_str(),
                    static_cast<long long>(ffmpeg::DecoderMaxPixels()));
        return;
    }

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string out;
    // The child runs this test alone, whatever shard the parent is.
    ASSERT_TRUE(run("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + std::string(kLyingHeaderChild) + "='" +
                        path + "' '" + self + "' --gtest_filter=VideoReaderFiles.FrameLargerThanItsHeaderSaysIsNotRead",
                    &out));
    const std::size_t line = out.find("[ child ] ");
    ASSERT_NE(line, std::string::npos) << out;
    const long peakKiB = std::strtol(out.c_str() + line + 10, nullptr, 10);
    std::printf("[ file  ] lying_header.avi: %s, decoders bound to %lld pixels, peak resident size %ld MB\n",
                outcome.c_str(), static_cast<long long>(ffmpeg::DecoderMaxPixels()), peakKiB / 1024);
    ASSERT_GT(peakKiB, 0) << out;
    EXPECT_LT(peakKiB, kMostPeakKiB) << "KiB at the peak, opening and reading the file in a process of its own";
}
