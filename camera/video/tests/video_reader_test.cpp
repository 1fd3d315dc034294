// The video reader against ffprobe and ffmpeg: counts, frames by number in
// any order, files with empty chunks, group-of-pictures coding, damaged and
// unplayable files, and the frame-count rule.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <numeric>
#include <random>

#include "TxVideo.hpp"
#include "frame_count.h"
#include "video_test_support.h"

using namespace videotest;

namespace {

tx::VideoReaderPtr openReader(const std::string& path, TxResultCode expected = TX_OK)
{
    TxVideoReader* reader = nullptr;
    EXPECT_EQ(TxVideoReaderCreate(widen(path).c_str(), &reader), expected) << path;
    return tx::VideoReaderPtr(reader);
}

int32_t countOf(TxVideoReader* reader)
{
    int32_t count = -1;
    EXPECT_EQ(TxVideoReaderGetFrameCount(reader, &count), TX_OK);
    return count;
}

std::vector<uint8_t> frameAt(TxVideoReader* reader, int n)
{
    TxImage* image = nullptr;
    if (TxVideoReaderGetFrame(reader, n, &image) != TX_OK)
        return {};
    tx::ImagePtr owned(image);
    TxPixelFormat format;
    TxImageGetPixelFormat(image, &format);
    EXPECT_EQ(format, txpfRgb);
    return packedRgb(image);
}

std::vector<uint8_t> peerFrame(const std::string& path, int n, int width, int height)
{
    auto frames = peerFrames(path, width, height, "select=eq(n\\," + std::to_string(n) + ")");
    return frames.empty() ? std::vector<uint8_t>() : frames.front();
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

// Reading in a shuffled order gives the frames reading in order gives.
TEST(VideoReader, RandomOrderReadsAsSequential)
{
    auto reader = openReader(sample("Megamind.avi"));
    ASSERT_TRUE(reader);
    const int count = countOf(reader.get());
    std::vector<std::vector<uint8_t>> inOrder;
    for (int n = 0; n < count; ++n)
        inOrder.push_back(frameAt(reader.get(), n));
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    order.resize(50);
    for (int n : order) {
        ASSERT_FALSE(inOrder[std::size_t(n)].empty());
        EXPECT_TRUE(frameAt(reader.get(), n) == inOrder[std::size_t(n)]) << "frame " << n;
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
    const int count = 100, w = 320, h = 64;
    const std::string recorded = tempPath("reader_barcodes.avi");
    TxAviWriter* writer = nullptr;
    ASSERT_EQ(TxAviWriterCreate(widen(recorded).c_str(), w, h, 25.0, nullptr, &writer), TX_OK);
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> rgb = barcodeFrame(w, h, i);
        TxImage* image = nullptr;
        ASSERT_EQ(TxImageCreateFromData(txpfRgb, w, h, 0, 0, 0, w * 3, rgb.data(), &image), TX_OK);
        tx::ImagePtr owned(image);
        ASSERT_EQ(TxAviWriterAddFrame(writer, image), TX_OK);
    }
    ASSERT_EQ(TxAviWriterFree(writer), 0);
    const std::string coded = tempPath("reader_barcodes_mpeg4.avi");
    ASSERT_TRUE(run("ffmpeg -v error -y -i '" + recorded + "' -c:v mpeg4 -q:v 3 -g 25 -bf 2 '" + coded + "'"));

    auto reader = openReader(coded);
    ASSERT_TRUE(reader);
    ASSERT_EQ(countOf(reader.get()), count);
    auto numberOf = [&](const std::vector<uint8_t>& rgb) {
        if (rgb.empty())
            return -1;
        return readBarcode([&](int x, int y) { return rgb[(std::size_t(y) * w + x) * 3 + 1]; });
    };
    for (int n = 0; n < count; ++n)
        ASSERT_EQ(numberOf(frameAt(reader.get(), n)), n);
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(9));
    for (int n : order)
        EXPECT_EQ(numberOf(frameAt(reader.get(), n)), n);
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
    const std::string text = tempPath("reader_text.avi");
    std::ofstream(text) << "plain text, not a video\n";
    const std::string audio = tempPath("reader_audio.wav");
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i sine=duration=0.5 '" + audio + "'"));
    for (const std::string& path : {tempPath("reader_missing.avi"), text, audio}) {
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
