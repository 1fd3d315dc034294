// The decoder against ffmpeg: frames by number, in any order, must be the
// frames ffmpeg numbers so.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>

#include "ffmpeg/video_file.h"
#include "peer_tools.h"

using namespace videotest;
using ffmpeg::DecodedFrame;
using ffmpeg::VideoFileDecoder;

namespace {

// Packed RGB, rows top-down, of a decoded bottom-up BGR frame.
std::vector<uint8_t> toRgb(const DecodedFrame& f)
{
    std::vector<uint8_t> rgb(std::size_t(f.width) * f.height * 3);
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* src = f.bits + std::size_t(f.height - 1 - y) * f.stride;
        uint8_t* dst = &rgb[std::size_t(y) * f.width * 3];
        for (int x = 0; x < f.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return rgb;
}

int64_t positionOf(int n, double rate) { return int64_t(n / rate * 1e7); }

std::vector<uint8_t> readAt(VideoFileDecoder& decoder, int n)
{
    decoder.Seek(positionOf(n, decoder.Info().frameRate));
    DecodedFrame frame;
    if (!decoder.ReadFrame(&frame))
        return {};
    EXPECT_EQ(frame.size, frame.stride * uint32_t(frame.height));
    EXPECT_EQ(frame.stride, (3u * uint32_t(frame.width) + 3) & ~3u);
    return toRgb(frame);
}

// count barcoded frames of w x h, coded by ffmpeg as MPEG-4 with B-frames in
// groups of 25 into path (its extension names the container).
bool encodeBarcodes(const std::string& path, int count, int w, int h)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(barcodeFrame(w, h, i));
    return encodeWithPeer(frames, w, h, "25", "-c:v mpeg4 -q:v 3 -g 25 -bf 2", path);
}

// The number a frame of w pixels' width shows; -1 for none.
int barcodeOf(const std::vector<uint8_t>& rgb, int w)
{
    if (rgb.empty())
        return -1;
    return readBarcode([&](int x, int y) { return rgb[(std::size_t(y) * w + x) * 3 + 1]; });
}

std::vector<uint8_t> peerFrame(const std::string& path, int n, int width, int height)
{
    auto frames = peerFrames(path, width, height, "select=eq(n\\," + std::to_string(n) + ")");
    return frames.empty() ? std::vector<uint8_t>() : frames.front();
}

}  // namespace

// Frames 0, 1, the middle one and the last, read in shuffled order, match
// ffmpeg's frame of that number and are closer to it than to its neighbours.
TEST(VideoFileDecoder, FramesByNumberMatchFfmpeg)
{
    SKIP_WITHOUT_PEERS();
    for (const char* file : {"vtest.avi", "Megamind.avi"}) {
        SCOPED_TRACE(file);
        const std::string path = sample(file);
        auto decoder = VideoFileDecoder::Open(path);
        ASSERT_TRUE(decoder);
        const int count = int(decoder->Info().frameCount);
        const int w = decoder->Info().width, h = decoder->Info().height;
        EXPECT_EQ(probeStream(path, true)["nb_read_frames"], std::to_string(count));
        std::vector<int> wanted = {count - 1, 0, count / 2, 1};
        for (int n : wanted) {
            SCOPED_TRACE(n);
            std::vector<uint8_t> ours = readAt(*decoder, n);
            std::vector<uint8_t> peer = peerFrame(path, n, w, h);
            ASSERT_FALSE(ours.empty());
            ASSERT_FALSE(peer.empty());
            const double same = psnr(ours, peer);
            EXPECT_GE(same, 40.0);
            for (int neighbour : {n - 1, n + 1}) {
                if (neighbour < 0 || neighbour >= count)
                    continue;
                EXPECT_GT(same, psnr(ours, peerFrame(path, neighbour, w, h))) << "neighbour " << neighbour;
            }
        }
    }
}

// Reading every frame in a shuffled order gives what reading in order gives.
TEST(VideoFileDecoder, RandomOrderReadsAsSequential)
{
    const std::string path = sample("Megamind.avi");
    auto sequential = VideoFileDecoder::Open(path);
    auto shuffled = VideoFileDecoder::Open(path);
    ASSERT_TRUE(sequential && shuffled);
    const int count = int(sequential->Info().frameCount);
    std::vector<std::vector<uint8_t>> inOrder;
    DecodedFrame frame;
    while (sequential->ReadFrame(&frame))
        inOrder.push_back(toRgb(frame));
    ASSERT_EQ(int(inOrder.size()), count);
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    order.resize(60);
    for (int n : order)
        EXPECT_TRUE(readAt(*shuffled, n) == inOrder[std::size_t(n)]) << "frame " << n;
}

// Frames converted straight into top-down RGB rows (with row padding, in
// order and after jumps, alternating with BGR reads) are the BGR frames with
// blue and red swapped and the rows turned, byte for byte.
TEST(VideoFileDecoder, RgbRowsAreTheBgrFrameTurned)
{
    for (const char* file : {"vtest.avi", "Megamind.avi", "tree.avi"}) {
        SCOPED_TRACE(file);
        auto bgr = VideoFileDecoder::Open(sample(file));
        auto rgb = VideoFileDecoder::Open(sample(file));
        ASSERT_TRUE(bgr && rgb);
        const int width = bgr->Info().width, height = bgr->Info().height;
        const uint32_t stride = 3 * uint32_t(width) + 8;
        std::vector<uint8_t> rows(std::size_t(stride) * uint32_t(height));
        std::vector<uint8_t> packed(std::size_t(width) * uint32_t(height) * 3);
        const double rate = bgr->Info().frameRate;
        for (int n : {0, 1, 2, 3, 40, 41, 17, 18, 90, 5, 6}) {
            SCOPED_TRACE(n);
            const std::vector<uint8_t> expected = readAt(*bgr, n);
            if (n % 2)  // every other frame a BGR read in between
                readAt(*rgb, n);
            rgb->Seek(positionOf(n, rate));
            std::fill(rows.begin(), rows.end(), uint8_t(0xA5));
            int64_t start = -1;
            ASSERT_TRUE(rgb->ReadFrameRgb(rows.data(), stride, &start));
            EXPECT_GE(start, 0);
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = &rows[std::size_t(y) * stride];
                std::copy(row, row + 3 * width, &packed[std::size_t(y) * width * 3]);
                EXPECT_EQ(row[3 * width], 0xA5) << "row " << y << " written past its width";
            }
            EXPECT_TRUE(packed == expected);
        }
        EXPECT_FALSE(rgb->ReadFrameRgb(rows.data(), 3 * uint32_t(width) - 1, nullptr));
        EXPECT_FALSE(rgb->ReadFrameRgb(nullptr, stride, nullptr));
    }
}

// A file of which only some chunks code a picture: the empty ones repeat the
// previous picture, as ffmpeg's constant-rate output shows them.
TEST(VideoFileDecoder, EmptyChunksRepeatThePreviousFrame)
{
    SKIP_WITHOUT_PEERS();
    const std::string path = sample("tree.avi");
    auto decoder = VideoFileDecoder::Open(path);
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->Info().frameCount, 444);
    const int w = decoder->Info().width, h = decoder->Info().height;
    auto peer = peerFrames(path, w, h, "fps=1000000/66667");
    ASSERT_GE(peer.size(), 444u);
    for (int n : {0, 1, 2, 100, 221, 300, 443, 7, 250}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> ours = readAt(*decoder, n);
        ASSERT_FALSE(ours.empty());
        EXPECT_GE(psnr(ours, peer[std::size_t(n)]), 40.0);
    }
}

// Group-of-pictures coding with B-frames: every frame n reads as n, in order
// and at random, and reading in order never moves the demultiplexer.
TEST(VideoFileDecoder, AccurateSeekInGroupsOfPictures)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const int count = 120, w = 320, h = 64;
    for (const char* extension : {"avi", "mkv", "mp4"}) {
        SCOPED_TRACE(extension);
        const std::string path = scratch.file(std::string("decoder_gop.") + extension);
        ASSERT_TRUE(encodeBarcodes(path, count, w, h));
        auto decoder = VideoFileDecoder::Open(path);
        ASSERT_TRUE(decoder);
        auto numberOf = [&](const std::vector<uint8_t>& rgb) { return barcodeOf(rgb, w); };
        for (int n = 0; n < count; ++n)
            ASSERT_EQ(numberOf(readAt(*decoder, n)), n);
        EXPECT_LE(decoder->DemuxerSeeks(), 1);
        // The last group's first frames lean on the group before; the end of
        // the stream leaves frames without stamps.
        for (int n : {count - 1, 10, count - 3, count - 2, 0, count - 1, count - 4})
            EXPECT_EQ(numberOf(readAt(*decoder, n)), n);
        std::vector<int> order(count);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
        for (int n : order)
            EXPECT_EQ(numberOf(readAt(*decoder, n)), n);
    }
}

// Two decoders of one file share the opening its description made. Each
// reads its own frames however the other moved the file in between: ahead
// in the same group of pictures, or in order turn about, after which one of
// them opens the file for itself, once.
TEST(VideoFileDecoder, DecodersOfOneFileShareItsOpening)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const int count = 120, w = 320, h = 64;
    const std::string path = scratch.file("decoder_shared.avi");
    ASSERT_TRUE(encodeBarcodes(path, count, w, h));
    auto numberOf = [&](const std::vector<uint8_t>& rgb) { return barcodeOf(rgb, w); };
    const int64_t before = ffmpeg::ContainerOpenings();
    ffmpeg::VideoFileInfo info;
    ASSERT_TRUE(ffmpeg::DetectVideoFile(path, &info));
    auto a = VideoFileDecoder::Open(path);
    auto b = VideoFileDecoder::Open(path);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ffmpeg::ContainerOpenings() - before, 1);
    const struct {
        VideoFileDecoder* decoder;
        int frame;
    } reads[] = {{a.get(), 0}, {a.get(), 1}, {a.get(), 2}, {b.get(), 8}, {a.get(), 3},
                 {a.get(), 4}, {b.get(), 9}, {b.get(), 30}, {a.get(), 5}, {b.get(), 2}};
    for (const auto& r : reads)
        EXPECT_EQ(numberOf(readAt(*r.decoder, r.frame)), r.frame) << (r.decoder == a.get() ? "a " : "b ") << r.frame;
    EXPECT_EQ(ffmpeg::ContainerOpenings() - before, 1);
    for (int n = 40; n < 60; ++n) {
        EXPECT_EQ(numberOf(readAt(*a, n)), n);
        EXPECT_EQ(numberOf(readAt(*b, n + 20)), n + 20);
    }
    EXPECT_EQ(ffmpeg::ContainerOpenings() - before, 2);
}

// Decoders of one file on two threads at once each read their own frames.
TEST(VideoFileDecoder, DecodersOfOneFileReadOnTwoThreads)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const int count = 60, w = 320, h = 64;
    const std::string path = scratch.file("decoder_threads.avi");
    ASSERT_TRUE(encodeBarcodes(path, count, w, h));
    ffmpeg::VideoFileInfo info;
    ASSERT_TRUE(ffmpeg::DetectVideoFile(path, &info));
    auto a = VideoFileDecoder::Open(path);
    auto b = VideoFileDecoder::Open(path);
    ASSERT_TRUE(a && b);
    std::vector<int> gotA, gotB;
    auto readAll = [&](VideoFileDecoder* decoder, std::vector<int>* got, bool backwards) {
        for (int i = 0; i < count; ++i)
            got->push_back(barcodeOf(readAt(*decoder, backwards ? count - 1 - i : i), w));
    };
    std::thread other(readAll, b.get(), &gotB, true);
    readAll(a.get(), &gotA, false);
    other.join();
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(gotA[std::size_t(i)], i);
        EXPECT_EQ(gotB[std::size_t(i)], count - 1 - i);
    }
}

// A damaged file: every frame either decodes or fails; nothing crashes.
TEST(VideoFileDecoder, DamagedFileNeverCrashes)
{
    auto decoder = VideoFileDecoder::Open(sample("Megamind_bugy.avi"));
    ASSERT_TRUE(decoder);
    const int count = int(decoder->Info().frameCount);
    int read = 0;
    for (int n = 0; n < count; ++n) {
        std::vector<uint8_t> rgb = readAt(*decoder, n);
        read += !rgb.empty();
    }
    EXPECT_GT(read, 0);
}

// Small and odd-sized frames of every codec, read in order and after jumps,
// into destinations of exactly the frame's size: the conversion writes the
// frame and not one byte after it, in either layout, and the layouts agree.
TEST(VideoFileDecoder, ConversionsWriteOnlyTheFrame)
{
    SKIP_WITHOUT_PEERS();
    constexpr std::size_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0xA5;
    constexpr int kFrames = 6;
    const TempDir scratch;
    for (const auto& [codec, size] : sizedClips()) {
        SCOPED_TRACE(clipLabel(codec, size));
        const std::string path = makeSizedClip(scratch, "decoder_guard", size, codec, kFrames);
        ASSERT_FALSE(path.empty());
        auto decoder = VideoFileDecoder::Open(path);
        ASSERT_TRUE(decoder);
        const uint32_t w = uint32_t(size.width), h = uint32_t(size.height);
        const uint32_t bgrStride = (3 * w + 3) & ~3u, rgbStride = 3 * w;
        std::vector<uint8_t> bgr(std::size_t(bgrStride) * h + kGuard);
        std::vector<uint8_t> rgb(std::size_t(rgbStride) * h + kGuard);
        const auto guardKept = [&](const std::vector<uint8_t>& buffer) {
            return std::all_of(buffer.end() - long(kGuard), buffer.end(),
                               [&](uint8_t b) { return b == kGuardByte; });
        };
        const double rate = decoder->Info().frameRate;
        for (int n : {0, 1, 2, 3, 4, 5, 3, 0, 5, 1, 2}) {
            SCOPED_TRACE(n);
            std::fill(bgr.begin(), bgr.end(), kGuardByte);
            std::fill(rgb.begin(), rgb.end(), kGuardByte);
            decoder->Seek(positionOf(n, rate));
            DecodedFrame frame;
            ASSERT_TRUE(decoder->ReadFrame(&frame, bgr.data(), uint32_t(bgr.size() - kGuard)));
            EXPECT_EQ(frame.bits, bgr.data());
            EXPECT_TRUE(guardKept(bgr)) << "written past the BGR frame";
            decoder->Seek(positionOf(n, rate));
            ASSERT_TRUE(decoder->ReadFrameRgb(rgb.data(), rgbStride, nullptr));
            EXPECT_TRUE(guardKept(rgb)) << "written past the RGB rows";
            EXPECT_TRUE(std::equal(rgb.begin(), rgb.end() - long(kGuard), toRgb(frame).begin()));
        }
    }
}
