// The video reader against ffprobe and ffmpeg: counts, frames by number in
// any order, files with empty chunks, group-of-pictures coding, damaged and
// unplayable files, and the frame-count rule.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <fstream>
#include <numeric>
#include <random>
#include <tuple>

#include "TxVideo.hpp"
#include "ffmpeg/video_file.h"
#include "frame_count.h"
#include "tx_test/files.h"
#include "video_test_support.h"

using namespace videotest;

namespace {

std::vector<uint8_t> peerFrame(const std::string& path, int n, int width, int height)
{
    auto frames = peerFrames(path, width, height, "select=eq(n\\," + std::to_string(n) + ")");
    return frames.empty() ? std::vector<uint8_t>() : frames.front();
}

// Our barcoded frames, recorded by our writer and transcoded by ffmpeg to
// MPEG-4 with B-frames in groups of 25; empty on failure.
std::string barcodedGroupsOfPictures(const TempDir& scratch, int count, int w, int h)
{
    const std::string recorded = scratch.file("reader_barcodes.avi");
    TxAviWriter* writer = nullptr;
    if (TxAviWriterCreate(widen(recorded).c_str(), w, h, 25.0, nullptr, &writer) != TX_OK)
        return {};
    bool written = true;
    for (int i = 0; i < count && written; ++i) {
        std::vector<uint8_t> rgb = barcodeFrame(w, h, i);
        TxImage* image = nullptr;
        written = TxImageCreateFromData(txpfRgb, w, h, 0, 0, 0, w * 3, rgb.data(), &image) == TX_OK;
        tx::ImagePtr owned(image);
        written = written && TxAviWriterAddFrame(writer, image) == TX_OK;
    }
    if (TxAviWriterFree(writer) != 0 || !written)
        return {};
    const std::string coded = scratch.file("reader_barcodes_mpeg4.avi");
    if (!run("ffmpeg -v error -y -i '" + recorded + "' -c:v mpeg4 -q:v 3 -g 25 -bf 2 '" + coded + "'"))
        return {};
    return coded;
}

int barcodeOf(const std::vector<uint8_t>& rgb, int w)
{
    if (rgb.empty())
        return -1;
    return readBarcode([&](int x, int y) { return rgb[(std::size_t(y) * w + x) * 3 + 1]; });
}

}  // namespace

// Counts agree with ffprobe; frames 0, 1, middle and last, read out of order,
// are ffmpeg's frames of those numbers and closer to them than to neighbours.
TEST(VideoReader, SampleVideosMatchFfmpeg)
{
    SKIP_WITHOUT_PEERS();
    struct Case {
        const char* file;
        int count, width, height;
    };
    for (const Case& c : {Case{"vtest.avi", 795, 768, 576}, Case{"Megamind.avi", 270, 720, 528}}) {
        SCOPED_TRACE(c.file);
        const std::string path = sample(c.file);
        auto reader = openReader(path);
        ASSERT_TRUE(reader);
        const int count = countOf(reader.get());
        EXPECT_EQ(count, c.count);
        auto fields = probeStream(path, true);
        EXPECT_EQ(std::to_string(count), fields["nb_frames"]);
        EXPECT_EQ(std::to_string(count), fields["nb_read_frames"]);
        for (int n : {count / 2, 0, count - 1, 1}) {
            SCOPED_TRACE(n);
            std::vector<uint8_t> ours = frameAt(reader.get(), n);
            ASSERT_EQ(ours.size(), std::size_t(c.width) * c.height * 3);
            const double same = psnr(ours, peerFrame(path, n, c.width, c.height));
            EXPECT_GE(same, 40.0);
            for (int neighbour : {n - 1, n + 1}) {
                if (neighbour >= 0 && neighbour < count) {
                    EXPECT_GT(same, psnr(ours, peerFrame(path, neighbour, c.width, c.height)));
                }
            }
        }
    }
}

// Reading in a shuffled order, and reading on in order after a jump, give
// the frames reading from the start in order gives, byte for byte and in the
// same layout (files with one picture per frame, with empty chunks that
// repeat a picture, and with a damaged stretch).
TEST(VideoReader, RandomOrderReadsAsSequential)
{
    struct Case {
        const char* file;
        unsigned seed;
    };
    for (const Case& c : {Case{"Megamind.avi", 5}, Case{"vtest.avi", 6}, Case{"tree.avi", 7},
                          Case{"Megamind_bugy.avi", 8}}) {
        SCOPED_TRACE(c.file);
        auto reader = openReader(sample(c.file));
        ASSERT_TRUE(reader);
        const int count = countOf(reader.get());
        std::vector<std::vector<uint8_t>> inOrder;
        for (int n = 0; n < count; ++n)
            inOrder.push_back(frameAt(reader.get(), n));
        std::vector<int> order(static_cast<std::size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(c.seed));
        order.resize(25);
        int compared = 0;
        for (int n : order) {
            // A jump, then two frames on in order.
            for (int k = n; k < std::min(n + 3, count); ++k) {
                SCOPED_TRACE(k);
                std::vector<uint8_t> again = frameAt(reader.get(), k);
                EXPECT_TRUE(again == inOrder[std::size_t(k)]);
                compared += !again.empty();
            }
        }
        EXPECT_GT(compared, 50);
        // The same frame read on in order and read again by a jump.
        TxImage* first = nullptr;
        TxImage* second = nullptr;
        ASSERT_EQ(TxVideoReaderGetFrame(reader.get(), count - 1, &first), TX_OK);
        tx::ImagePtr ownedFirst(first);
        ASSERT_EQ(TxVideoReaderGetFrame(reader.get(), 0, &second), TX_OK);
        tx::ImagePtr ownedSecond(second);
        ASSERT_EQ(TxVideoReaderGetFrame(reader.get(), 1, &first), TX_OK);
        ownedFirst.reset(first);
        ASSERT_EQ(TxVideoReaderGetFrame(reader.get(), 1, &second), TX_OK);
        ownedSecond.reset(second);
        uint32_t strides[2] = {}, widths[2] = {};
        float resolutions[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            const TxImage* image = i ? second : first;
            TxImageGetStride(image, &strides[i]);
            TxImageGetWidth(image, &widths[i]);
            TxImageGetHorzResolution(image, &resolutions[i]);
        }
        EXPECT_EQ(strides[0], strides[1]);
        EXPECT_EQ(widths[0], widths[1]);
        EXPECT_EQ(resolutions[0], resolutions[1]);
        EXPECT_TRUE(packedRgb(first) == packedRgb(second));
    }
}

// 444 frames by the header, of which 68 are coded: the rest repeat the
// previous picture, as ffmpeg's constant-rate output shows them.
TEST(VideoReader, HeaderFrameCountWithEmptyChunks)
{
    SKIP_WITHOUT_PEERS();
    const std::string path = sample("tree.avi");
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    ASSERT_EQ(countOf(reader.get()), 444);
    EXPECT_EQ(probeStream(path)["nb_frames"], "444");
    auto peer = peerFrames(path, 320, 240, "fps=1000000/66667");
    ASSERT_GE(peer.size(), 444u);
    for (int n : {443, 0, 1, 100, 221, 222, 300, 442}) {
        SCOPED_TRACE(n);
        EXPECT_GE(psnr(frameAt(reader.get(), n), peer[std::size_t(n)]), 40.0);
    }
    TxImage* image = nullptr;
    EXPECT_EQ(TxVideoReaderGetFrame(reader.get(), 444, &image), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
}

// Our barcoded frames, recorded by our writer and transcoded by ffmpeg with
// B-frames: every frame n reads as n, in order and shuffled.
TEST(VideoReader, AccurateSeekThroughGroupsOfPictures)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const int count = 100, w = 320, h = 64;
    const std::string coded = barcodedGroupsOfPictures(scratch, count, w, h);
    ASSERT_FALSE(coded.empty());

    auto reader = openReader(coded);
    ASSERT_TRUE(reader);
    ASSERT_EQ(countOf(reader.get()), count);
    for (int n = 0; n < count; ++n)
        ASSERT_EQ(barcodeOf(frameAt(reader.get(), n), w), n);
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(9));
    for (int n : order)
        EXPECT_EQ(barcodeOf(frameAt(reader.get(), n), w), n);
}

// Opening a file reads its header and index once: reads in order and jumps
// (which go through the graph) use that one opening, and a read in order
// after a jump ahead inside a group of pictures is its own frame.
TEST(VideoReader, OneOpeningServesReadsInOrderAndJumps)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const int count = 100, w = 320, h = 64;
    const std::string coded = barcodedGroupsOfPictures(scratch, count, w, h);
    ASSERT_FALSE(coded.empty());
    const int64_t before = ffmpeg::ContainerOpenings();
    auto reader = openReader(coded);
    ASSERT_TRUE(reader);
    EXPECT_EQ(ffmpeg::ContainerOpenings() - before, 1);
    for (int n : {0, 1, 2, 3, 8, 9, 10, 4, 5, 6, 30, 31, 12, 13, 99, 0, 1})
        EXPECT_EQ(barcodeOf(frameAt(reader.get(), n), w), n) << n;
    EXPECT_EQ(ffmpeg::ContainerOpenings() - before, 1);
}

// Every frame of a damaged file gives 0 or -1; a frame that cannot be played
// fails at its seek, not after the capturer's long wait.
TEST(VideoReader, DamagedFileFailsFast)
{
    auto reader = openReader(sample("Megamind_bugy.avi"));
    ASSERT_TRUE(reader);
    const int count = countOf(reader.get());
    int read = 0;
    for (int n = 0; n < count; ++n) {
        const auto start = std::chrono::steady_clock::now();
        TxImage* image = nullptr;
        const TxResultCode result = TxVideoReaderGetFrame(reader.get(), n, &image);
        tx::ImagePtr owned(image);
        ASSERT_TRUE(result == TX_OK || result == TX_ERROR_GENERAL) << n;
        read += result == TX_OK;
        if (result != TX_OK) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500)) << n;
        }
    }
    EXPECT_GT(read, 0);
}

TEST(VideoReader, FilesThatCannotBeRead)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::string text = scratch.file("reader_text.avi");
    std::ofstream(text) << "plain text, not a video\n";
    const std::string audio = scratch.file("reader_audio.wav");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i sine=duration=0.5 '" + audio + "'"));
    // FFmpeg renders text files and still pictures as video; neither is one.
    const std::string lines = scratch.file("reader_lines.txt");
    {
        std::ofstream out(lines);
        for (int i = 0; i < 200; ++i)
            out << "line " << i << " of a plain text file\n";
    }
    const std::string still = scratch.file("reader_still.png");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 '" + still + "'"));
    for (const std::string& path : {scratch.file("reader_missing.avi"), text, audio, lines, still}) {
        SCOPED_TRACE(path);
        auto reader = openReader(path, TX_ERROR_GENERAL);
        EXPECT_FALSE(reader);
    }
}

TEST(VideoReader, ArgumentsAndOneReaderAtATime)
{
    TxVideoReader* raw = reinterpret_cast<TxVideoReader*>(0x1);
    EXPECT_EQ(TxVideoReaderCreate(nullptr, &raw), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxVideoReaderCreate(L"x.avi", nullptr), TX_ERROR_NULL_ARGUMENT);
    TxVideoReaderFree(nullptr);

    // '/' is the separator here and stays one.
    auto first = openReader(sample("vtest.avi"));
    ASSERT_TRUE(first);
    int32_t count = 0;
    EXPECT_EQ(TxVideoReaderGetFrameCount(nullptr, &count), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxVideoReaderGetFrameCount(first.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    TxImage* image = nullptr;
    EXPECT_EQ(TxVideoReaderGetFrame(nullptr, 0, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxVideoReaderGetFrame(first.get(), -1, &image), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxVideoReaderGetFrame(first.get(), 795, &image), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxVideoReaderGetFrame(first.get(), 0, nullptr), TX_ERROR_NULL_ARGUMENT);

    // While one reader is open a second one fails; once it is freed a new one opens.
    auto second = openReader(sample("Megamind.avi"), TX_ERROR_GENERAL);
    EXPECT_FALSE(second);
    first.reset();
    auto third = openReader(sample("Megamind.avi"));
    ASSERT_TRUE(third);
    EXPECT_EQ(frameAt(third.get(), 5).size(), 720u * 528 * 3);
}

namespace {

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Overwrites the 32-bit little-endian field at offset from the start of the
// data of every chunk or box whose four-character tag is tag (data follows
// the tag and a 4-byte size in RIFF; the box's size precedes its tag in MP4).
int patchAfterTag(std::vector<uint8_t>& bytes, const char* tag, std::size_t offset, uint32_t value, bool bigEndian)
{
    int patched = 0;
    for (std::size_t i = 0; i + 8 + offset + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], tag, 4) != 0)
            continue;
        uint8_t* field = &bytes[i + (bigEndian ? 4 : 8) + offset];
        for (int b = 0; b < 4; ++b)
            field[b] = uint8_t(value >> (bigEndian ? 24 - 8 * b : 8 * b));
        ++patched;
    }
    return patched;
}

std::string makeClip(const TempDir& scratch, const std::string& name, const std::string& codecArgs, int frames = 10)
{
    const std::string path = scratch.file(name);
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v " +
                                std::to_string(frames) + " " + codecArgs + " '" + path + "'";
    return run(command) ? path : std::string();
}

// Overwrites the Duration element of a Matroska file's segment information
// (ID 0x4489, an 8-byte big-endian float in units of the timecode scale).
int patchMatroskaDuration(std::vector<uint8_t>& bytes, double value)
{
    int patched = 0;
    for (std::size_t i = 0; i + 11 <= bytes.size(); ++i) {
        if (bytes[i] != 0x44 || bytes[i + 1] != 0x89 || bytes[i + 2] != 0x88)
            continue;
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int b = 0; b < 8; ++b)
            bytes[i + 3 + std::size_t(b)] = uint8_t(bits >> (56 - 8 * b));
        ++patched;
    }
    return patched;
}

}  // namespace

// Headers that claim more than the file holds: a count of 2^31 - 1 frames, a
// length of 10^15 ns (with megabytes of zeros after the frames, where a
// count by the file's size would find room), a frame of 20000 x 20000
// pixels. The count is the ten frames the file holds, and the last of them
// reads; an oversized frame is refused before it is decoded.
TEST(VideoReader, HostileHeadersAreBoundedOrRefused)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    constexpr uint32_t kClaimed = 0x7FFFFFFF;
    constexpr int32_t kHeld = 10;
    constexpr double kClaimedMs = 1e9;  // 10^15 ns at the default 1 ms scale
    struct Patch {
        const char* tag;  // the chunk or box of the field
        std::size_t offset;
        uint32_t value;
    };
    struct Case {
        const char* name;
        const char* codec;
        std::vector<Patch> patches;
        bool bigEndian;
        TxResultCode expected;
        double matroskaDuration = 0;  // 0: not patched
        std::size_t zerosAfter = 0;
    };
    const Case cases[] = {
        // avih dwTotalFrames, strh dwLength, dmlh dwTotalFrames
        {"claims_avih.avi", "-c:v mjpeg", {{"avih", 16, kClaimed}}, false, TX_OK},
        {"claims_strh.avi", "-c:v mjpeg", {{"strh", 32, kClaimed}}, false, TX_OK},
        {"claims_all.avi", "-c:v mjpeg", {{"avih", 16, kClaimed}, {"strh", 32, kClaimed}, {"dmlh", 0, kClaimed}},
         false, TX_OK},
        // stts: version and flags, entry count, then the first entry's count
        {"claims_stts.mp4", "-c:v mjpeg", {{"stts", 8, kClaimed}}, true, TX_OK},
        {"claims_length.mkv", "-c:v mjpeg", {}, false, TX_OK, kClaimedMs},
        {"claims_length_zeros.mkv", "-c:v mjpeg", {}, false, TX_OK, kClaimedMs, std::size_t(2) << 20},
        {"claims_length_mpeg4.mkv", "-c:v mpeg4", {}, false, TX_OK, kClaimedMs, std::size_t(2) << 20},
        // strf: biSize, biWidth, biHeight
        {"huge_mjpeg.avi", "-c:v mjpeg", {{"strf", 4, 20000}, {"strf", 8, 20000}}, false, TX_ERROR_GENERAL},
        {"huge_png.avi", "-c:v png", {{"strf", 4, 20000}, {"strf", 8, 20000}}, false, TX_ERROR_GENERAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = makeClip(scratch, c.name, c.codec, kHeld);
        ASSERT_FALSE(path.empty());
        std::vector<uint8_t> bytes = readBytes(path);
        for (const Patch& p : c.patches)
            ASSERT_GT(patchAfterTag(bytes, p.tag, p.offset, p.value, c.bigEndian), 0) << p.tag;
        if (c.matroskaDuration > 0)
            ASSERT_EQ(patchMatroskaDuration(bytes, c.matroskaDuration), 1);
        bytes.resize(bytes.size() + c.zerosAfter, 0);
        writeBytes(path, bytes);
        auto reader = openReader(path, c.expected);
        if (c.expected != TX_OK) {
            EXPECT_FALSE(reader);
            continue;
        }
        ASSERT_TRUE(reader);
        EXPECT_EQ(countOf(reader.get()), kHeld);
        EXPECT_EQ(frameAt(reader.get(), kHeld - 1), peerFrame(path, kHeld - 1, 64, 48));
        EXPECT_EQ(frameAt(reader.get(), 0), peerFrame(path, 0, 64, 48));
    }
}

// Video frames have a pixel limit of their own, 2^26 (8192 x 8192) by
// default, checked on the header's size before anything is decoded: a header
// that claims 8200 x 8200 is refused, an 8K UHD frame opens and reads, and
// TX_MAX_VIDEO_PIXELS moves the limit to the pixel (the pictures' variable
// does not).
TEST(VideoReader, FramesObeyTheVideoPixelLimit)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    ::unsetenv("TX_MAX_VIDEO_PIXELS");
    const std::string claims = makeClip(scratch, "limit_claims.avi", "-c:v mjpeg");
    ASSERT_FALSE(claims.empty());
    std::vector<uint8_t> bytes = readBytes(claims);
    ASSERT_GT(patchAfterTag(bytes, "strf", 4, 8200, false), 0);
    ASSERT_GT(patchAfterTag(bytes, "strf", 8, 8200, false), 0);
    writeBytes(claims, bytes);
    EXPECT_FALSE(openReader(claims, TX_ERROR_GENERAL));

    const std::string uhd = scratch.file("limit_8k.avi");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i color=c=0x4080C0:size=7680x4320:rate=1 -frames:v 1 "
                    "-c:v mjpeg -q:v 31 '" + uhd + "'"));
    {
        auto reader = openReader(uhd);
        ASSERT_TRUE(reader);
        TxImage* image = nullptr;
        ASSERT_EQ(TxVideoReaderGetFrame(reader.get(), 0, &image), TX_OK);
        tx::ImagePtr owned(image);
        uint32_t width = 0, height = 0, stride = 0;
        void* pixels = nullptr;
        TxImageGetWidth(image, &width);
        TxImageGetHeight(image, &height);
        TxImageGetStride(image, &stride);
        TxImageGetPixels(image, &pixels);
        EXPECT_EQ(width, 7680u);
        EXPECT_EQ(height, 4320u);
        const uint8_t* centre = static_cast<const uint8_t*>(pixels) + std::size_t(2160) * stride + 3 * 3840;
        EXPECT_NEAR(centre[0], 0x40, 8);
        EXPECT_NEAR(centre[1], 0x80, 8);
        EXPECT_NEAR(centre[2], 0xC0, 8);
    }

    const std::string small = makeClip(scratch, "limit_clip.mkv", "-c:v mpeg4");
    ASSERT_FALSE(small.empty());
    ::setenv("TX_MAX_VIDEO_PIXELS", "3071", 1);  // 64 x 48 is 3072
    EXPECT_FALSE(openReader(small, TX_ERROR_GENERAL));
    ::setenv("TX_MAX_VIDEO_PIXELS", "3072", 1);
    EXPECT_TRUE(openReader(small));
    ::setenv("TX_MAX_VIDEO_PIXELS", "67240000", 1);  // 8200 x 8200: past the header, the frames are 64 x 48
    EXPECT_TRUE(openReader(claims));
    ::unsetenv("TX_MAX_VIDEO_PIXELS");
    ::setenv("TX_MAX_IMAGE_PIXELS", "3071", 1);
    EXPECT_TRUE(openReader(small));
    ::unsetenv("TX_MAX_IMAGE_PIXELS");
}

// Why a file was refused: the size its header states, whatever the limit
// (8200 x 8200 for the clip whose header claims it, 64 x 48 for a small clip
// under a limit below it), and the limit in force. A file that is no video
// states no size.
TEST(VideoReader, TheStatedFrameSizeAndTheLimitAreTold)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::string claims = makeClip(scratch, "told_claims.avi", "-c:v mjpeg");
    const std::string small = makeClip(scratch, "told_clip.mkv", "-c:v mpeg4");
    ASSERT_FALSE(claims.empty());
    ASSERT_FALSE(small.empty());
    std::vector<uint8_t> bytes = readBytes(claims);
    ASSERT_GT(patchAfterTag(bytes, "strf", 4, 8200, false), 0);
    ASSERT_GT(patchAfterTag(bytes, "strf", 8, 8200, false), 0);
    writeBytes(claims, bytes);
    const std::string text = small + ".text.avi";
    writeBytes(text, {'n', 'o', ' ', 'v', 'i', 'd', 'e', 'o'});

    const struct {
        const char* limit;  // TX_MAX_VIDEO_PIXELS; null: unset
        int64_t pixels;
    } limits[] = {{nullptr, 67108864}, {"3071", 3071}, {"abc", 67108864}};
    for (const auto& l : limits) {
        SCOPED_TRACE(l.limit ? l.limit : "(unset)");
        if (l.limit)
            ::setenv("TX_MAX_VIDEO_PIXELS", l.limit, 1);
        else
            ::unsetenv("TX_MAX_VIDEO_PIXELS");
        int64_t pixels = 0;
        EXPECT_EQ(TxVideoGetMaxFramePixels(&pixels), TX_OK);
        EXPECT_EQ(pixels, l.pixels);
        for (const auto& [path, width, height] : {std::tuple{claims, 8200, 8200}, std::tuple{small, 64, 48}}) {
            int32_t w = 0, h = 0;
            EXPECT_EQ(TxVideoGetFrameSizeFromFile(widen(path).c_str(), &w, &h), TX_OK) << path;
            EXPECT_EQ(w, width) << path;
            EXPECT_EQ(h, height) << path;
        }
        int32_t w = 0, h = 0;
        EXPECT_EQ(TxVideoGetFrameSizeFromFile(widen(text).c_str(), &w, &h), TX_ERROR_GENERAL);
        EXPECT_EQ(TxVideoGetFrameSizeFromFile(widen(small + ".missing.avi").c_str(), &w, &h), TX_ERROR_GENERAL);
    }
    ::unsetenv("TX_MAX_VIDEO_PIXELS");
    std::remove(text.c_str());
    EXPECT_EQ(TxVideoGetMaxFramePixels(nullptr), TX_ERROR_NULL_ARGUMENT);
}

// A file refused for a frame above the limit is told as such, with the
// frame's size where it can be known without decoding a picture above the
// limit: the header's (8200 x 8200 claimed), else the first picture's own
// (its PNG IHDR or JPEG start of frame, under a header that understates the
// 64 x 48 frames as 4 x 4), else the decoder's measure of it (MPEG-4), or
// 0 x 0 when the decoder refuses it without telling. A file within the
// limit, or no video, is not.
TEST(VideoReader, AFrameAboveTheLimitIsFoundThoughTheHeaderUnderstatesIt)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    ::unsetenv("TX_MAX_VIDEO_PIXELS");
    const auto understated = [&](const std::string& name, const std::string& codecArgs, uint32_t width,
                                 uint32_t height) {
        const std::string path = makeClip(scratch, name, codecArgs);
        std::vector<uint8_t> bytes = readBytes(path);
        EXPECT_GT(patchAfterTag(bytes, "strf", 4, width, false), 0) << name;
        EXPECT_GT(patchAfterTag(bytes, "strf", 8, height, false), 0) << name;
        writeBytes(path, bytes);
        return path;
    };
    const std::string claims = understated("oversized_claims.avi", "-c:v mjpeg", 8200, 8200);
    const std::string png = scratch.file("oversized_png.avi");
    ASSERT_TRUE(run("python3 '" + std::string(TX_TEST_SOURCE_DIR) + "/tests/make_png_avi.py' '" + png +
                    "' 4 4 64 48"));
    const std::string text = scratch.file("oversized_text.avi");
    writeBytes(text, {'n', 'o', ' ', 'v', 'i', 'd', 'e', 'o'});
    const struct {
        const char* what;
        std::string path;
        const char* limit;  // TX_MAX_VIDEO_PIXELS; null: unset
        TxResultCode result;
        int32_t width, height;
    } cases[] = {
        {"header claims 8200 x 8200", claims, nullptr, TX_OK, 8200, 8200},
        // Past what a decoder measures (the limit and the room its rows'
        // padding takes, 64 x 47 pixels here).
        {"PNG under a header of 4 x 4", png, "47", TX_OK, 64, 48},
        {"JPEG under a header of 4 x 4", understated("oversized_mjpeg.avi", "-c:v mjpeg", 4, 4), "47", TX_OK, 64, 48},
        // A decoder tells the size within that room, not past it.
        {"MPEG-4 under a header of 16 x 12", understated("oversized_mpeg4.avi", "-c:v mpeg4", 16, 12), "3071", TX_OK,
         64, 48},
        {"MPEG-4 under a header of 4 x 4", understated("oversized_mpeg4_4x4.avi", "-c:v mpeg4", 4, 4), "47", TX_OK, 0,
         0},
        {"PNG within the limit", png, "3072", TX_ERROR_GENERAL, -1, -1},
        {"JPEG within the limit", makeClip(scratch, "within.avi", "-c:v mjpeg"), "3072", TX_ERROR_GENERAL, -1, -1},
        {"no video", text, "3071", TX_ERROR_GENERAL, -1, -1},
        {"no file", text + ".missing.avi", "3071", TX_ERROR_GENERAL, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.limit)
            ::setenv("TX_MAX_VIDEO_PIXELS", c.limit, 1);
        else
            ::unsetenv("TX_MAX_VIDEO_PIXELS");
        if (c.result == TX_OK)
            EXPECT_FALSE(openReader(c.path, TX_ERROR_GENERAL));
        int32_t width = -1, height = -1;
        EXPECT_EQ(TxVideoGetOversizedFrame(widen(c.path).c_str(), &width, &height), c.result);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    ::unsetenv("TX_MAX_VIDEO_PIXELS");
    int32_t width = 0, height = 0;
    EXPECT_EQ(TxVideoGetOversizedFrame(nullptr, &width, &height), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxVideoGetOversizedFrame(widen(png).c_str(), nullptr, &height), TX_ERROR_NULL_ARGUMENT);
}

// A recording cut off by a crash, a kill or a full disk: the header still
// says no frames and the index is missing, but every frame written is on
// disk. The reader opens it with the frames it holds, as ffmpeg decodes them.
TEST(VideoReader, InterruptedRecordingOpensWithItsFrames)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::string finished = scratch.file("interrupted_whole.avi");
    const std::string cut = scratch.file("interrupted_cut.avi");
    std::vector<std::vector<uint8_t>> written;
    {
        TxAviWriter* raw = nullptr;
        ASSERT_EQ(TxAviWriterCreate(widen(finished).c_str(), 96, 64, 10.0, nullptr, &raw), TX_OK);
        tx::AviWriterPtr writer(raw);
        for (uint32_t i = 0; i < 60; ++i) {
            tx::ImagePtr image = patternImage(96, 64, i);
            ASSERT_EQ(TxAviWriterAddFrame(writer.get(), image.get()), TX_OK);
            written.push_back(packedRgb(image.get()));
        }
        // What a kill at this moment leaves on disk.
        writeBytes(cut, readBytes(finished));
    }
    auto fields = probeStream(cut, true);
    ASSERT_EQ(fields["nb_read_frames"], "60");
    auto reader = openReader(cut);
    ASSERT_TRUE(reader);
    ASSERT_EQ(countOf(reader.get()), 60);
    for (int n : {0, 59, 30}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(frameAt(reader.get(), n), written[std::size_t(n)]);
    }
}

// The count when the container states none: the snapping figures.
TEST(VideoReader, FrameCountRule)
{
    struct Case {
        int64_t containerCount;
        int64_t duration;  // 100-ns units
        double rate;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 100000000, 30.0004, 300},          // snaps to 30
        {0, 100000000, 25.0004, 250},          // snaps down to 25
        {0, 100000000, 24.9996, 250},          // snaps up to 25
        {0, 100000000, 29.97, 300},            // 299.7 rounds up
        {0, 100050000, 10.0, 101},             // a part frame counts
        {444, 296001480, 1000000.0 / 66667, 444},
        {795, 0, 0.0, 795},                    // the container's count wins
        {0, 0, 30.0, 0},                       // unknown length
        {0, 100000000, 0.0, 0},                // unknown rate
    };
    for (const Case& c : cases)
        EXPECT_EQ(txvideo::FrameCountOf(c.containerCount, c.duration, c.rate), c.expected)
            << c.duration << " at " << c.rate;
    EXPECT_EQ(txvideo::SnappedRate(25.0004), 25.0);
    EXPECT_EQ(txvideo::SnappedRate(24.9996), 25.0);
    EXPECT_EQ(txvideo::SnappedRate(29.97), 29.97);
}

namespace {

int packetsOf(const std::string& path)
{
    std::string out;
    run("ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" +
            path + "'",
        &out);
    return std::atoi(out.c_str());
}

}  // namespace

// Copies cut short (a download or copy that stopped): the header still
// claims the whole clip's 100 frames, the index at the end is gone. The
// reader counts the frames the file holds, reads every one ffmpeg decodes
// byte for byte, in order and backwards, and fails a counted frame that
// cannot be decoded.
TEST(VideoReader, CopyCutShortReadsEveryFrameItHolds)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    struct Case {
        const char* name;
        const char* codec;
        long bytes;  // kept of the whole file
    };
    const Case cases[] = {
        {"cut_mjpeg_a.avi", "-c:v mjpeg -q:v 3", 1000000},
        {"cut_mjpeg_b.avi", "-c:v mjpeg -q:v 3", 700000},
        {"cut_bgr.avi", "-c:v rawvideo -pix_fmt bgr24", 1048576},
        {"cut_h264.avi", "-c:v libx264", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = scratch.file(std::string("whole_") + c.name);
        const std::string path = scratch.file(c.name);
        if (std::string(c.codec).find("libx264") != std::string::npos &&
            !run("ffmpeg -v error -encoders | grep -q libx264"))
            continue;
        ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 " +
                        std::string(c.codec) + " '" + whole + "'"));
        ASSERT_TRUE(run("head -c " + std::to_string(c.bytes) + " '" + whole + "' > '" + path + "'"));
        ASSERT_EQ(probeStream(path)["nb_frames"], "100");
        const auto peer = peerFrames(path, 320, 240);
        const int packets = packetsOf(path);
        ASSERT_GT(peer.size(), 1u);
        ASSERT_GE(packets, int(peer.size()));

        auto reader = openReader(path);
        ASSERT_TRUE(reader);
        const int count = countOf(reader.get());
        EXPECT_GE(count, int(peer.size()));
        EXPECT_LE(count, packets);
        // The last packet is cut in the middle: what a decoder paints where
        // its data is missing is its own (ffmpeg's own bytes there change
        // with its thread count), so the frames that packet touches are only
        // read, the others compared byte for byte.
        const int exact = int(peer.size()) - 2;
        auto expectFrame = [&](int n) {
            SCOPED_TRACE(n);
            const std::vector<uint8_t> ours = frameAt(reader.get(), n);
            if (n < exact)
                EXPECT_TRUE(ours == peer[std::size_t(n)]);
            else
                EXPECT_EQ(ours.size(), peer[std::size_t(n)].size());
        };
        for (int n = 0; n < count; ++n) {
            if (n < int(peer.size())) {
                expectFrame(n);
                continue;
            }
            SCOPED_TRACE(n);
            TxImage* image = nullptr;
            EXPECT_EQ(TxVideoReaderGetFrame(reader.get(), n, &image), TX_ERROR_GENERAL);
            TxImageFree(image);
        }
        for (int n = int(peer.size()) - 1; n >= 0; n -= 5)
            expectFrame(n);
    }
}

namespace {

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor time of reading frame n of an open reader, and its result.
double readCost(TxVideoReader* reader, int n, TxResultCode* result)
{
    TxImage* image = nullptr;
    const double start = processorSeconds();
    *result = TxVideoReaderGetFrame(reader, n, &image);
    const double cost = processorSeconds() - start;
    TxImageFree(image);
    return cost;
}

}  // namespace

// A frame that does not decode costs about what it costs in a short file,
// however long the file: the reader goes to its key frame by the index and
// gives up a few packets after it, never reading on to the end. Both files
// hold chunks that no decoder takes but the first; frames are read in order
// and by jumps, and the cheapest of three rounds (one reader open at a time)
// is compared, so a busy machine slows both alike.
TEST(VideoReader, AFrameThatDoesNotDecodeCostsNoMoreInALongFile)
{
    tx::test::TempDir dir;
    const std::string script = std::string(TX_TEST_SOURCE_DIR) + "/tests/make_undecodable_avi.py";
    struct File {
        int frames;
        std::string path;
        double cost = 1e9;
    };
    File files[] = {{20000, dir.file("short.avi")}, {2000000, dir.file("long.avi")}};
    for (const File& f : files)
        ASSERT_TRUE(run("python3 '" + script + "' '" + f.path + "' " + std::to_string(f.frames)));
    for (int round = 0; round < 3; ++round) {
        for (File& f : files) {
            SCOPED_TRACE(f.frames);
            auto reader = openReader(f.path);
            ASSERT_TRUE(reader);
            ASSERT_EQ(countOf(reader.get()), f.frames);
            double cost = 0;
            TxResultCode result = TX_OK;
            for (int n : {0, 1, 2, 100, 10000, f.frames / 2, f.frames - 1, 3}) {
                cost += readCost(reader.get(), n, &result);
                EXPECT_EQ(result, n == 0 ? TX_OK : TX_ERROR_GENERAL) << n;
            }
            f.cost = std::min(f.cost, cost);
        }
    }
    std::printf("short file %.4f s, long file %.4f s\n", files[0].cost, files[1].cost);
    EXPECT_LE(files[1].cost, 3 * std::max(files[0].cost, 0.001));
}
