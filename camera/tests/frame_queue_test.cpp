// Frame queues with injected stamps, and the timing figures of the search.
#include <gtest/gtest.h>

#include "capture_timing.h"
#include "frame_queue.h"

namespace {

// The frequency used in these tests, 10^9 ticks a second, so stamps are in nanoseconds.
constexpr int64_t kNs = 1000000000;  // a nanosecond counter

// The tests never delete a pushed frame except the one QueueTrim hands back, so a frame passed to
// QueuePush is left to the queue.
IFrameImageData* stamped(int64_t stamp, int64_t frequency = kNs)
{
    auto* f = new FrameImageData();
    f->SetTimeStamp(stamp);
    f->SetFrequency(frequency);
    return f;
}

struct Queue {
    FrameQueue* q = CreateFrameQueue();
    ~Queue() { FreeFrameQueue(q); }
    // Stamps in microseconds on the nanosecond counter.
    void push(int64_t us) { QueuePush(q, stamped(us * 1000)); }
};

}  // namespace

// At 30: e = 30 x 500 = 15000, first wait 4000 / 30 = 133 ms, pass 2000 / 30 = 66 ms, windows 4e6
// / 30, 2e6 / 30 and 2e7 / 30 microseconds, all truncated. The cases for 0, -5 and NaN expect
// exactly the figures of 0.002.
TEST(CaptureTiming, FiguresOfTheRates)
{
    struct Case {
        float rate;
        int64_t e;
        uint32_t first, pass;
        uint64_t windowOne, windowSeveral, windowThread;
    } cases[] = {
        {30.f, 15000, 133, 66, 133333, 66666, 666666},
        {15.f, 7500, 266, 133, 266666, 133333, 1333333},
        {120.f, 60000, 33, 16, 33333, 16666, 166666},
        {1.f, 500, 4000, 2000, 4000000, 2000000, 20000000},
        {0.002f, 1, 2000000, 1000000, 2000000000, 1000000000, 10000000000},
        // Refused when cameras open; here the divisions still never reach zero.
        {0.f, 1, 2000000, 1000000, 2000000000, 1000000000, 10000000000},
        {-5.f, 1, 2000000, 1000000, 2000000000, 1000000000, 10000000000},
        {std::numeric_limits<float>::quiet_NaN(), 1, 2000000, 1000000, 2000000000, 1000000000, 10000000000},
    };
    for (const Case& c : cases) {
        const CaptureTiming t = CaptureTimingOf(c.rate);
        EXPECT_EQ(t.e, c.e) << c.rate;
        EXPECT_EQ(t.firstWaitMs, c.first) << c.rate;
        EXPECT_EQ(t.passWaitMs, c.pass) << c.rate;
        EXPECT_EQ(t.windowOne, c.windowOne) << c.rate;
        EXPECT_EQ(t.windowSeveral, c.windowSeveral) << c.rate;
        EXPECT_EQ(t.windowThread, c.windowThread) << c.rate;
    }
}

// Microseconds are stamp x 10^6 / frequency, truncated: 10 / 3 gives 3333333. For 5.5 hours,
// 1.98e13 ns x 10^6 is about 1.98e19, past 2^64, so the product needs more than 64 bits. A zero or
// negative frequency and a negative stamp give 0.
TEST(FrameTime, WideArithmeticAndSignSafeDistances)
{
    struct Case {
        int64_t stamp, frequency;
        uint64_t us;
    } cases[] = {
        {1000, kNs, 1},
        {int64_t(5.5 * 3600) * kNs, kNs, 19800000000ull},  // 5.5 hours: stamp x 10^6 passes 2^64
        {(int64_t(1) << 62) + 12345, kNs, 4611686018427400ull},
        {INT64_MAX, kNs, 9223372036854775ull},
        {10, 3, 3333333},
        {5, 0, 0},
        {5, -1, 0},
        {-5, kNs, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameTimeMicroseconds(c.stamp, c.frequency), c.us) << c.stamp << "/" << c.frequency;
    // Distance is unsigned and symmetric: 10 and 3 give 7 in either order.
    EXPECT_EQ(Distance(10, 3), 7u);
    EXPECT_EQ(Distance(3, 10), 7u);  // a frame newer than the reference
}

TEST(FrameQueue, FortyPushesKeepTheNewest32)
{
    Queue queue;
    for (int i = 0; i < 40; ++i)
        queue.push(1000 + i);
    // The queue is capped at 32: of 40 pushes the eight oldest are dropped, leaving stamps 1008 to
    // 1039.
    EXPECT_EQ(QueueCount(queue.q), 32);
    EXPECT_EQ(queue.q->Oldest->Frame->GetTimeStamp(), (1000 + 8) * 1000);
    EXPECT_EQ(queue.q->Newest->Frame->GetTimeStamp(), (1000 + 39) * 1000);
}

// The nearest frame within the window is marked; it matches only when its distance is below the
// window. At 250 the frames at 200 and 300 are both 50 away, and the newer one wins. At 400 the
// frame at 100 is 300 away, beyond 150, so the one at 500, 100 away, is taken.
TEST(FrameQueue, SearchTableWithInjectedStamps)
{
    struct Case {
        const char* what;
        std::vector<int64_t> stamps;  // microseconds, oldest first
        uint64_t reference, window;
        bool marked, matches;
        int64_t selected;  // stamp of the selected frame (us) when marked
    } cases[] = {
        {"nearest wins", {100, 200, 300}, 210, 50, true, true, 200},
        {"tie goes to the newer", {100, 200, 300}, 250, 100, true, true, 300},
        {"exactly Window away marks but does not match", {100}, 150, 50, true, false, 100},
        {"outside the window", {100}, 300, 50, false, false, 0},
        {"newer than the reference", {100, 500}, 400, 150, true, true, 500},
        {"empty queue", {}, 100, 50, false, false, 0},
    };
    for (const Case& c : cases) {
        Queue queue;
        for (int64_t s : c.stamps)
            queue.push(s);
        QueueSearch(queue.q, c.reference, c.window);
        // The done event is set after every search, even over an empty queue; the zero timeout
        // keeps the test from blocking.
        EXPECT_EQ(win32::WaitForSingleObject(queue.q->SearchDoneEvent, 0), win32::WAIT_OBJECT_0) << c.what;
        EXPECT_EQ(queue.q->Selected != nullptr, c.marked) << c.what;
        EXPECT_EQ(QueueMatches(queue.q), c.matches) << c.what;
        if (c.marked) {
            EXPECT_EQ(queue.q->Selected->Frame->GetTimeStamp(), c.selected * 1000) << c.what;
            EXPECT_TRUE(queue.q->Selected->IsSelected) << c.what;
        }
    }
}

TEST(FrameQueue, AllOnesIsTakenWhateverItsAge)
{
    Queue queue;
    queue.push(1000);
    // A stamp and frequency of all ones; at reference 5000 it is taken over the frame stamped
    // exactly 5000, which is also 0 away.
    QueuePush(queue.q, stamped(-1, -1));
    queue.push(5000);
    QueueSearch(queue.q, 5000, 10);
    ASSERT_TRUE(QueueMatches(queue.q));
    EXPECT_EQ(queue.q->Selected->Frame->GetTimeStamp(), -1);
    EXPECT_EQ(queue.q->BestDistance, 0u);
}

TEST(FrameQueue, StampsNear2To63)
{
    Queue queue;
    const int64_t top = INT64_MAX - 1000;
    // 2000000 ns is 2000 us, beyond the window of 1000, so only the top frame can match; the
    // reference is exact, so its distance is 0.
    QueuePush(queue.q, stamped(top - 2000000));  // 2 ms earlier
    QueuePush(queue.q, stamped(top));
    const uint64_t reference = FrameTimeMicroseconds(top, kNs);
    QueueSearch(queue.q, reference, 1000);
    ASSERT_TRUE(QueueMatches(queue.q));
    EXPECT_EQ(queue.q->Selected->Frame->GetTimeStamp(), top);
    EXPECT_EQ(queue.q->BestDistance, 0u);
}

TEST(FrameQueue, TrimFreesOlderKeepsNewerAndHandsOverTheSelected)
{
    Queue queue;
    for (int64_t s : {100, 200, 300, 400})
        queue.push(s);
    QueueSearch(queue.q, 210, 50);
    // The selected frame at 200 comes back to the caller, the older one at 100 is freed, and 300
    // and 400 remain; the returned frame is then the test's to delete.
    IFrameImageData* taken = QueueTrim(queue.q);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetTimeStamp(), 200 * 1000);
    EXPECT_EQ(QueueCount(queue.q), 2);
    EXPECT_EQ(queue.q->Oldest->Frame->GetTimeStamp(), 300 * 1000);
    delete taken;
    // Nothing selected: nothing trimmed.
    QueueSearch(queue.q, 10000, 50);
    EXPECT_EQ(QueueTrim(queue.q), nullptr);
    EXPECT_EQ(QueueCount(queue.q), 2);
}

TEST(FrameQueue, AMarkOnTheOldestPinsItUntilCleared)
{
    Queue queue;
    for (int i = 0; i < 32; ++i)
        queue.push(100 + i);
    // The oldest frame exactly Window away: marked, not matching.
    QueueSearch(queue.q, 50, 50);
    ASSERT_NE(queue.q->Selected, nullptr);
    ASSERT_EQ(queue.q->Selected, queue.q->Oldest);
    queue.push(200);
    EXPECT_EQ(QueueCount(queue.q), 33);  // the mark keeps the oldest
    QueueClearMark(queue.q);             // what an unmatched pass does
    for (int i = 0; i < 10; ++i)
        queue.push(300 + i);
    EXPECT_EQ(QueueCount(queue.q), 33);  // bounded again (the overflow is not regrown)
    EXPECT_EQ(queue.q->Selected, nullptr);
}
