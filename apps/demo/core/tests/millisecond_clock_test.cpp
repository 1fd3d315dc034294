// The pages' millisecond clock runs while the thread sleeps, and knows
// whether it was started apart from the time it shows.
#include "demo/millisecond_clock.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

TEST(MillisecondClock, RunsWhileTheThreadWaits)
{
    demo::MillisecondClock clock;
    EXPECT_FALSE(clock.IsStarted());
    EXPECT_EQ(clock.ElapsedMs(), 0);
    clock.Start();
    EXPECT_TRUE(clock.IsStarted());  // even while it still shows 0
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GE(clock.ElapsedMs(), 60);
    clock.Reset();
    EXPECT_FALSE(clock.IsStarted());
    EXPECT_EQ(clock.ElapsedMs(), 0);
}
