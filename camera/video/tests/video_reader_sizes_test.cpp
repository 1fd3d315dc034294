// The video reader on frames as users' files have them: small, odd-sized and
// very wide frames of every codec byte for byte as ffmpeg decodes them, read
// in order, backwards and at random. (Files whose chunks code no picture are
// rows of video_reader_containers_test's table.)
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "TxVideo.hpp"
#include "video_test_support.h"

using namespace videotest;

namespace {

// Every frame read in order from the start, then backwards from the last,
// then in a shuffled order, each against expected[n]; the number of frames
// that differ.
int framesDifferingInAnyOrder(TxVideoReader* reader, const std::vector<std::vector<uint8_t>>& expected)
{
    const int count = int(expected.size());
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> reads = order;
    reads.insert(reads.end(), order.rbegin(), order.rend());
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    reads.insert(reads.end(), order.begin(), order.end());
    int differing = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const int n = reads[i];
        if (frameAt(reader, n) != expected[std::size_t(n)]) {
            ADD_FAILURE() << "frame " << n << " (read " << i << " of " << reads.size() << ") differs";
            ++differing;
        }
    }
    return differing;
}

// The clip holds `frames` frames, and every one, however it is reached, is
// ffmpeg's own decoding of it to RGB, byte for byte.
void expectFramesAreFfmpegs(const std::string& path, ClipSize size, int frames)
{
    const auto peer = peerFrames(path, size.width, size.height);
    ASSERT_EQ(peer.size(), std::size_t(frames));
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    ASSERT_EQ(countOf(reader.get()), frames);
    EXPECT_EQ(framesDifferingInAnyOrder(reader.get(), peer), 0);
}

}  // namespace

// Sizes from 1 x 1 to 854 x 480, widths that are not a multiple of 8, in
// MJPEG, raw BGR, MPEG-4 part 2 and H.264: every frame, however it is
// reached, is ffmpeg's own decoding of it to RGB, byte for byte.
TEST(VideoReaderSizes, EveryFrameIsFfmpegsAtEverySize)
{
    SKIP_WITHOUT_PEERS();
    constexpr int kFrames = 6;
    const TempDir scratch;
    for (const auto& [codec, size] : sizedClips()) {
        SCOPED_TRACE(clipLabel(codec, size));
        const std::string path = makeSizedClip(scratch, "reader_sizes", size, codec, kFrames);
        ASSERT_FALSE(path.empty());
        ASSERT_NO_FATAL_FAILURE(expectFramesAreFfmpegs(path, size, kFrames));
    }
}

// Very wide and very high frames (raw BGR): a frame record holds a row of
// up to 65,535 bytes and up to 65,535 rows. What opens reads both ways, as
// ffmpeg decodes it; what cannot is refused at open.
TEST(VideoReaderSizes, VeryWideOrHighFramesReadBothWaysOrAreRefused)
{
    SKIP_WITHOUT_PEERS();
    constexpr int kFrames = 3;
    struct Case {
        ClipSize size;
        bool opens;
    };
    const ClipCodec bgr = clipCodecs()[1];
    const TempDir scratch;
    for (const Case& c : {Case{{65534, 2}, false}, Case{{21845, 2}, false}, Case{{21844, 2}, true},
                          Case{{2, 65534}, true}, Case{{2, 65535}, true}}) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        const std::string path = makeSizedClip(scratch, "reader_wide", c.size, bgr, kFrames, false);
        ASSERT_FALSE(path.empty());
        if (!c.opens) {
            EXPECT_EQ(openReader(path, TX_ERROR_GENERAL), nullptr);
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(expectFramesAreFfmpegs(path, c.size, kFrames));
    }
}
