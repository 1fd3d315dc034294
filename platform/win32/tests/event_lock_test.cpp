// Event locks: takers exclude each other, a held lock times out, any thread
// may release it, releasing a free lock does nothing, and waiting until free
// does not take it.
#include "win32/event_lock.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace win32;

TEST(EventLock, TakersExcludeEachOther)
{
    EventLock lock;
    long counter = 0;  // guarded by lock only
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                EventLockGuard guard(lock);
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                ++counter;
                inside.fetch_sub(1);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(EventLock, OneReleaseLetsOneOfManyWaitersThrough)
{
    // The fault of wait-then-reset: all waiters woken by one release passed.
    EventLock lock;
    ASSERT_TRUE(lock.Take());
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 4; ++t)
        waiters.emplace_back([&] {
            if (lock.Take(2000))  // long enough for the release however late it comes
                ++passed;  // and keeps it
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock.Release();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(passed.load(), 1);
}

TEST(EventLock, AHeldLockTimesOutAndAnotherThreadMayReleaseIt)
{
    EventLock lock;
    ASSERT_TRUE(lock.Take());
    const auto start = std::chrono::steady_clock::now();
    std::thread other([&] { EXPECT_FALSE(lock.Take(50)); });
    other.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    std::thread releaser([&] { lock.Release(); });
    releaser.join();
    EXPECT_TRUE(lock.Take(1000));
    lock.Release();
    EXPECT_TRUE(lock.IsFree());
}

TEST(EventLock, ReleasingAFreeLockDoesNothing)
{
    EventLock lock;
    lock.Release();
    ASSERT_TRUE(lock.Take(0));
    EXPECT_FALSE(lock.Take(0));  // still one holder after the stray release
    lock.Release();
    lock.Release();
    EXPECT_TRUE(lock.Take(0));
    EXPECT_FALSE(lock.Take(0));
    lock.Release();
}

TEST(EventLock, WaitUntilFreeDoesNotTake)
{
    EventLock lock;
    ASSERT_TRUE(lock.Take());
    EXPECT_FALSE(lock.WaitUntilFree(20));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        lock.Release();
    });
    EXPECT_TRUE(lock.WaitUntilFree());
    releaser.join();
    EXPECT_TRUE(lock.IsFree());
    EXPECT_TRUE(lock.WaitUntilFree(0));
    EXPECT_TRUE(lock.IsFree());
}
