// Counting a learning step with an injected clock.
#include <gtest/gtest.h>

#include "demo/learning_counter.h"

namespace {

// The lambda reads now through this on every call, so moving t.now moves the counter's clock; t
// must outlive the counter. Steps of 1000 are one second.
struct FakeClock {
    int64_t now = 100000;
    demo::LearningCounter::Clock clock() { return [this] { return now; }; }
};

TEST(LearningCounter, SecondsWithoutTheHandInViewAreNotCounted)
{
    FakeClock t;
    demo::LearningCounter counter(t.clock());
    counter.Start(10);
    // The first frame returns true and starts the count at the full 10.
    EXPECT_TRUE(counter.Frame(true, true));
    EXPECT_EQ(counter.Remaining(), 10);
    t.now += 1000;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 9);  // 9 after the first full second
    // Five seconds out of view.
    for (int i = 0; i < 5; ++i) {
        t.now += 1000;
        // With the hand out of view, Frame returns false and these five seconds are not counted.
        EXPECT_FALSE(counter.Frame(false, true));
    }
    t.now += 500;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 9);
    t.now += 500;
    // Two half seconds in view add up across the gap: 500 ms leaves 9, the next 500 ms reaches 8.
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 8);
    for (int i = 0; i < 8; ++i) {
        t.now += 1000;
        counter.Frame(true, true);
    }
    EXPECT_EQ(counter.Remaining(), 0);
    EXPECT_TRUE(counter.Done());
}

TEST(LearningCounter, FrameModeCountsOnlyFramesWithTheHandFound)
{
    FakeClock t;
    demo::LearningCounter counter(t.clock());
    counter.Start(60);
    int frames = 0;
    for (int i = 0; !counter.Done(); ++i) {
        // Passing false selects frame mode; two frames in three have the hand found, so about 90
        // passes give 60 counted frames.
        const bool found = i % 3 != 0;
        counter.Frame(found, false);
        frames += found;
        t.now += 33;
    }
    EXPECT_EQ(frames, 60);  // finishes on the 60th frame with the hand found
    EXPECT_EQ(counter.Remaining(), 0);
}

TEST(LearningCounter, ARestartOnANewSizeIsNotUndoneByTheNextUpdate)
{
    FakeClock t;
    demo::LearningCounter counter(t.clock());
    counter.Start(10);
    counter.Frame(true, true);
    t.now += 4000;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 6);
    // After 4 s the count is at 6; Restart puts it back to 10 and moves the starting point to now.
    counter.Restart();
    EXPECT_EQ(counter.Remaining(), 10);
    t.now += 100;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 10);  // counted from the restart, not the old start
}

TEST(LearningCounter, AStepStartedAgainCountsAfresh)
{
    FakeClock t;
    demo::LearningCounter counter(t.clock());
    counter.Start(2);
    counter.Frame(true, true);
    t.now += 2000;
    counter.Frame(true, true);
    ASSERT_TRUE(counter.Done());
    counter.Finished();
    t.now += 60000;
    // Even after Finished and a minute's gap, a new Start counts from the full 2.
    counter.Start(2);
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 2);
}

}  // namespace
