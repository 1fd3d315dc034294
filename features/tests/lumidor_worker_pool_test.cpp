// The worker pool that shares one call's work among threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>
#include <stdexcept>
#include <vector>

#include "../src/common/worker_pool.h"

namespace {

using tarvex::Lumidor::WorkerPool;

TEST(WorkerPool, EveryItemOfEveryCallRunsExactlyOnce)
{
    // Many short calls in a row, as a detection makes them: a chunk taken twice,
    // lost, or taken from a finished call shows up as a wrong count (or a hang).
    for (int threads : {1, 2, 8, 13}) {
        WorkerPool pool(threads);
        std::mt19937 random(static_cast<unsigned>(threads));
        std::vector<int> visits(4096);
        for (int call = 0; call < 3000; ++call) {
            const int count = std::uniform_int_distribution<int>(0, 4096)(random);
            const int grain = std::uniform_int_distribution<int>(1, 64)(random);
            std::fill(visits.begin(), visits.end(), 0);
            pool.ForEach(count, grain, [&](int begin, int end) {
                for (int i = begin; i < end; ++i)
                    ++visits[static_cast<size_t>(i)];
            });
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ(visits[static_cast<size_t>(i)], i < count ? 1 : 0) << "threads " << threads << ", call " << call;
        }
    }
}

TEST(WorkerPool, AnExceptionReachesTheCallerAndThePoolGoesOn)
{
    WorkerPool pool(4);
    EXPECT_THROW(pool.ForEach(100, 1,
                              [](int begin, int end) {
                                  if (begin <= 57 && 57 < end)
                                      throw std::runtime_error("chunk failed");
                              }),
                 std::runtime_error);
    std::atomic<int> sum{0};
    pool.ForEach(100, 3, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            sum += i;
    });
    EXPECT_EQ(sum.load(), 4950);
}

TEST(WorkerPool, ThreadCountCanChangeBetweenCalls)
{
    WorkerPool pool(0);
    EXPECT_GE(pool.ThreadCount(), 1);
    for (int threads : {3, 1, 6, 0}) {
        pool.SetThreadCount(threads);
        std::atomic<int> items{0};
        pool.ForEach(1000, 7, [&](int begin, int end) { items += end - begin; });
        EXPECT_EQ(items.load(), 1000);
    }
}

TEST(WorkerPool, TheCallerSleepsWhileAWorkerFinishesALongChunk)
{
    // On a loaded machine the worker holding the last chunk may wait a long time
    // for a processor; a caller that polls meanwhile takes processor time that
    // the worker needs. Here a worker takes one chunk and holds it for a while,
    // and the process may use only a small part of that time.
    using namespace std::chrono_literals;
    constexpr auto kHold = 400ms;
    WorkerPool pool(2);
    pool.ForEach(2, 1, [](int, int) {});   // starts the worker
    if (pool.ThreadCount() < 2)
        GTEST_SKIP() << "the environment allows no worker thread";
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> workerStarted{false};
    for (int round = 0; round < 2; ++round) {
        workerStarted = false;
        const std::clock_t cpuBefore = std::clock();
        const auto wallBefore = std::chrono::steady_clock::now();
        pool.ForEach(2, 1, [&](int, int) {
            if (std::this_thread::get_id() != caller) {
                workerStarted = true;
                std::this_thread::sleep_for(kHold);
                return;
            }
            // The caller's own chunk ends only once the worker holds the other one.
            const auto giveUp = std::chrono::steady_clock::now() + 5s;
            while (!workerStarted && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
        });
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        ASSERT_TRUE(workerStarted.load());
        EXPECT_GE(wall, 0.9 * std::chrono::duration<double>(kHold).count());
        EXPECT_LT(cpu, 0.025) << "round " << round << ": the caller kept the processor busy while it waited";
    }
}

TEST(WorkerPool, WaitsOnStalledWorkersWakeFewerOfThemUntilCallsGoWellAgain)
{
    // A worker whose chunk takes far longer than the caller's share of the work
    // looks like one the system preempted: after a few such calls the pool wakes
    // fewer workers, and after calls that go well it wakes all of them again.
    // Every call still runs every item exactly once.
    using namespace std::chrono_literals;
    WorkerPool pool(4);
    pool.ForEach(8, 1, [](int, int) {});   // starts the workers
    const int workers = pool.ThreadCount() - 1;
    if (workers < 1)
        GTEST_SKIP() << "the environment allows no worker thread";
    ASSERT_EQ(pool.Helpers(), workers);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> visits(64);
    auto runCall = [&](bool stallWorkers) {
        for (auto& v : visits)
            v = 0;
        pool.ForEach(64, 1, [&](int begin, int end) {
            // Long enough for woken workers to claim chunks too.
            const auto until = std::chrono::steady_clock::now() + 20us;
            while (std::chrono::steady_clock::now() < until) {
            }
            if (stallWorkers && std::this_thread::get_id() != caller)
                std::this_thread::sleep_for(20ms);
            for (int i = begin; i < end; ++i)
                ++visits[static_cast<size_t>(i)];
        });
        for (auto& v : visits)
            ASSERT_EQ(v.load(), 1);
    };
    int fewest = workers;
    for (int call = 0; call < 40 && fewest == workers; ++call) {
        runCall(true);
        fewest = std::min(fewest, pool.Helpers());
    }
    EXPECT_LT(fewest, workers);
    // One more per call that goes well; a busy machine may cost a few calls more.
    for (int call = 0; call < 200 && pool.Helpers() < workers; ++call)
        runCall(false);
    EXPECT_EQ(pool.Helpers(), workers);
}

}  // namespace
