/*
 * Checks the win32 wait and threading calls against their documented behaviour. The covered cases
 * are manual and auto-reset events, timed and cross-thread waits, waits on several handles at
 * once, semaphore counting and exclusion, thread handles that signal on exit, the nanosecond
 * performance counter, and COM initialisation counted per thread. Every test closes the handles it
 * creates.
 */
#include "win32/sync.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace win32;
using Clock = std::chrono::steady_clock;

namespace {

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(Events, ManualStaysSetAutoLetsOneThrough)
{
    // A manual event stays signalled after a successful wait, so its second zero-timeout wait
    // succeeds. An auto-reset event is consumed by the first wait, so its second wait times out.
    struct Case { bool manual; DWORD secondWait; } cases[] = {{true, WAIT_OBJECT_0}, {false, WAIT_TIMEOUT}};
    for (const auto& c : cases) {
        HANDLE e = CreateEventW(c.manual, true);
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait) << c.manual;
        // Afterwards both kinds are unsignalled; for the auto-reset event the first wait had
        // already cleared it.
        ResetEvent(e);
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        CloseHandle(e);
    }
}

TEST(Events, TimedWaitEndsNearItsDeadline)
{
    HANDLE e = CreateEventW(true, false);
    const auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 50), WAIT_TIMEOUT);
    // Only a lower bound is checked, so a slow or busy machine cannot fail the test; the wait must
    // simply not return before 50 ms.
    EXPECT_GE(msSince(start), 50);
    CloseHandle(e);
}

TEST(Events, SetFromAnotherThreadWakesTheWaiter)
{
    HANDLE e = CreateEventW(false, false);
    // The 20 ms sleep lets the main thread reach its wait before the event is set; the 5000 ms
    // limit only bounds a hang.
    std::thread setter([e] { Sleep(20); SetEvent(e); });
    EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(e);
}

TEST(MultipleObjects, AnyGivesTheFirstSignalledIndexAllNeedsEvery)
{
    HANDLE h[3] = {CreateEventW(true, false), CreateEventW(true, true), CreateEventW(true, true)};
    // h[0] is unsignalled, so a wait-any reports the first signalled index, WAIT_OBJECT_0 + 1, and
    // a wait-all times out until h[0] is set.
    EXPECT_EQ(WaitForMultipleObjects(3, h, false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, true, 0), WAIT_TIMEOUT);
    SetEvent(h[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, true, 0), WAIT_OBJECT_0);
    // A count of zero is rejected with WAIT_FAILED rather than treated as satisfied.
    EXPECT_EQ(WaitForMultipleObjects(0, h, false, 0), WAIT_FAILED);
    for (HANDLE x : h)
        CloseHandle(x);
}

TEST(Semaphores, CountsBetweenZeroAndMaximum)
{
    // Arguments read as (initial, maximum): one wait takes the count from 1 to 0, a second times
    // out, releasing 2 brings it back to the maximum of 2 while reporting the old count 0, and
    // releasing past the maximum or creating with initial above maximum fails.
    HANDLE s = CreateSemaphoreW(1, 2);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    int32_t previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));  // beyond the maximum
    CloseHandle(s);
    EXPECT_EQ(CreateSemaphoreW(3, 2), nullptr);
}

TEST(Semaphores, UsedAsALockExcludesTwoThreads)
{
    HANDLE s = CreateSemaphoreW(1, 1);
    std::atomic<int> inside{0}, worst{0};
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            WaitForSingleObject(s, INFINITE);
            // worst records the most threads ever inside at once; a semaphore of count 1 must keep
            // it at 1.
            worst = std::max(worst.load(), ++inside);
            --inside;
            ReleaseSemaphore(s, 1, nullptr);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(worst.load(), 1);
    CloseHandle(s);
}

TEST(Threads, HandleSignalsAtTheEndAndCloseJoins)
{
    // The thread procedure is a captureless lambda converted to a function pointer, so it can
    // reach the flag only through a static.
    static std::atomic<bool> ran;
    ran = false;
    HANDLE t = CreateThread([](void*) -> DWORD { Sleep(30); ran = true; return 0; }, nullptr);
    ASSERT_NE(t, nullptr);
    // The thread is still sleeping its 30 ms, so an immediate poll of its handle times out.
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
    CloseHandle(t);
}

TEST(Clock, PerformanceCounterIsNanosecondsAndMonotonic)
{
    int64_t f = 0, a = 0, b = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    // A frequency of 1e9 makes counter ticks nanoseconds, so a 5 ms sleep must advance the counter
    // by at least 5,000,000.
    EXPECT_EQ(f, 1000000000);
    QueryPerformanceCounter(&a);
    Sleep(5);
    QueryPerformanceCounter(&b);
    EXPECT_GE(b - a, 5000000);
}

TEST(Com, InitialisationIsCountedPerThread)
{
    // The return value is the earlier count for this thread: 0 on the first call and 1 on the
    // repeat. The other thread starts at 0 of its own, so the main thread's count stays 2 until
    // its two uninitialise calls.
    EXPECT_EQ(CoInitialize(nullptr), 0);
    EXPECT_EQ(CoInitialize(nullptr), 1);
    std::thread other([] { EXPECT_EQ(CoInitialize(nullptr), 0); CoUninitialize(); });
    other.join();
    EXPECT_EQ(CoInitializeCount(), 2);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeCount(), 0);
}
