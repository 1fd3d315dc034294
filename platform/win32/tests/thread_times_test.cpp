// A thread's processor time grows while it computes and not while it sleeps.
#include "win32/thread_times.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

TEST(ThreadTimes, CountsWorkNotSleep)
{
    const int64_t start = win32::GetCurrentThreadCpuTime();
    volatile uint64_t sum = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until)
        sum = sum + 1;
    const int64_t worked = win32::GetCurrentThreadCpuTime();
    EXPECT_GT(worked - start, 20'000'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(win32::GetCurrentThreadCpuTime() - worked, 20'000'000);
}
