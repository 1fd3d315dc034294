// A thread's processor time grows while it computes and not while it sleeps.
#include "win32/thread_times.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

TEST(ThreadTimes, CountsWorkNotSleep)
{
    // Computing until the count has grown by 20 ms ends however little of the
    // processor a busy machine gives this thread; the wall-clock limit only
    // stops a count that never grows.
    constexpr int64_t kWork = 20'000'000;
    const int64_t start = win32::GetCurrentThreadCpuTime();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    volatile uint64_t sum = 0;
    int64_t worked = start;
    while (worked - start < kWork && std::chrono::steady_clock::now() < giveUp) {
        for (int i = 0; i < 10000; ++i)
            sum = sum + 1;
        worked = win32::GetCurrentThreadCpuTime();
    }
    ASSERT_GE(worked - start, kWork) << "the count did not grow while the thread computed";
    // Sleeping uses next to nothing, on a busy machine as on an idle one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(win32::GetCurrentThreadCpuTime() - worked, kWork);
}
