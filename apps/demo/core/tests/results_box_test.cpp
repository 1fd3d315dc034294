/*
 * Tests for demo::ResultsBox, where Queue collects result blocks, possibly from another thread,
 * and Compose(text) puts them in front of the GUI's current text, newest first, each followed by a
 * blank line. The tests also check that the composed text stays within a byte limit, keeps the
 * newest block and ends on a line end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "demo/results_box.h"

namespace {

// Two frames with results before the GUI thread gets round to the box: both
// blocks arrive, the newest on top.
TEST(ResultsBox, QueuedBlocksAllArriveNewestFirst)
{
    demo::ResultsBox box;
    box.Queue("1. a\r\n");
    box.Queue("2. b\r\n");
    std::string text = box.Compose("");
    // Each block gains an extra "\r\n" as a separator, and "2. b", queued last, comes first.
    EXPECT_EQ(text, "2. b\r\n\r\n1. a\r\n\r\n");
    box.Queue("3. c\r\n");
    text = box.Compose(text);
    EXPECT_EQ(text, "3. c\r\n\r\n2. b\r\n\r\n1. a\r\n\r\n");
    // Nothing queued: the box keeps its text.
    EXPECT_EQ(box.Compose(text), text);
}

TEST(ResultsBox, KeepsTheNewestBytesUpToTheLimitCutAtALineEnd)
{
    const size_t limits[] = {64, 100, 1000};
    for (size_t limit : limits) {
        demo::ResultsBox box(limit);
        std::string text;
        for (int frame = 1; frame <= 200; ++frame) {
            box.Queue(std::to_string(frame) + ". Processing time 3 ms\r\n");
            // Composing only every third frame makes three blocks arrive in one Compose, so the
            // limit is checked on batches too.
            if (frame % 3 == 0)
                text = box.Compose(text);
            ASSERT_LE(text.size(), limit);
        }
        text = box.Compose(text);
        // rfind with position 0 only tests the prefix, so the newest block must survive the cut
        // whole.
        EXPECT_EQ(text.rfind("200. ", 0), 0u) << limit;
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << limit;
    }
}

TEST(ResultsBox, DefaultLimitIs64KiB)
{
    demo::ResultsBox box;
    std::string text;
    const std::string block(1000, 'x');
    for (int i = 0; i < 200; ++i) {
        box.Queue(block + "\r\n");
        text = box.Compose(text);
    }
    EXPECT_LE(text.size(), 64u * 1024u);
    // 200 blocks of 1002 bytes plus a 2-byte separator are about 200 KB, so trimming must happen,
    // and more than 60 KiB left shows the limit is not smaller than 64 KiB.
    EXPECT_GT(text.size(), 60u * 1024u);
}

TEST(ResultsBox, APlayerThreadQueuesWhileTheGuiComposes)
{
    demo::ResultsBox box;
    std::thread player([&] {
        for (int i = 0; i < 2000; ++i)
            box.Queue("r\r\n");
    });
    std::string text;
    for (int i = 0; i < 200; ++i)
        text = box.Compose(text);
    player.join();
    text = box.Compose(text);
    // Each "r\r\n" block is 3 bytes plus a 2-byte separator, and 2000 × 5 = 10000 bytes is under
    // the default limit, so any lost or doubled block changes the size.
    EXPECT_EQ(text.size(), 2000u * 5u);
}

}  // namespace
