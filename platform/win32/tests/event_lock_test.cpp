// Manual-reset events used as locks: takers exclude each other, a held lock
// times out, and a lock may be released by another thread.
#include "win32/event_lock.h"

#include <atomic>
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

TEST(EventLock, AHeldLockTimesOutAndAnotherThreadMayReleaseIt)
{
    EventLock lock;
    ASSERT_TRUE(lock.Take());
    std::thread other([&] { EXPECT_FALSE(lock.Take(20)); });
    other.join();
    std::thread releaser([&] { lock.Release(); });
    releaser.join();
    EXPECT_TRUE(lock.Take(1000));
    lock.Release();
    EXPECT_EQ(WaitForSingleObject(lock.Handle(), 0), WAIT_OBJECT_0);  // released: signalled
}

TEST(EventLock, WaitingUntilFreeDoesNotTakeTheLock)
{
    win32::EventLock lock;
    EXPECT_TRUE(lock.IsFree());
    EXPECT_TRUE(lock.WaitUntilFree(0));
    EXPECT_TRUE(lock.IsFree());  // waiting left it free
    ASSERT_TRUE(lock.Take());
    EXPECT_FALSE(lock.IsFree());
    EXPECT_FALSE(lock.WaitUntilFree(20));
    std::thread releaser([&] { lock.Release(); });
    EXPECT_TRUE(lock.WaitUntilFree());
    releaser.join();
    EXPECT_TRUE(lock.Take(0));
    lock.Release();
}
