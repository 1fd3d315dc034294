// TX_NUM_THREADS: the cap a caller puts on the feature library's threads. This
// program sets it to 1 before anything reads it, so every pool here must run
// its chunks on the calling thread alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "../src/common/thread_limit.h"
#include "../src/common/worker_pool.h"
#include "Lumidor.h"

namespace {

using namespace tarvex::Lumidor;

// Before main, so before the library can have read the environment.
const bool kLimitSet = [] { return setenv(kThreadLimitVariable, "1", 1) == 0; }();

TEST(ThreadLimit, TextGivesTheLimitOrNone)
{
    const struct {
        const char* text;
        int limit;
    } cases[] = {
        {nullptr, 0}, {"", 0}, {"1", 1}, {"4", 4}, {" 8 ", 8}, {"0", 0}, {"-2", 0}, {"+3", 0},
        {"3x", 0}, {"2.5", 0}, {"two", 0}, {"4096", 4096}, {"4097", 0}, {"99999999999999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseThreadLimit(c.text), c.limit) << (c.text ? c.text : "(null)");
}

TEST(ThreadLimit, CapsWhatEveryPoolAsksFor)
{
    const struct {
        int requested, processors, limit, threads;
    } cases[] = {
        {0, 8, 0, 8}, {0, 8, 3, 3}, {8, 4, 0, 8}, {8, 4, 2, 2}, {2, 8, 6, 2}, {-1, 0, 0, 1}, {5, 8, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(poolThreadCount(c.requested, c.processors, c.limit), c.threads)
            << c.requested << " asked, " << c.processors << " processors, limit " << c.limit;
}

TEST(ThreadLimit, OneMeansNoWorkerThreads)
{
    ASSERT_TRUE(kLimitSet);
    ASSERT_EQ(threadLimit(), 1);
    for (int asked : {0, 2, 8}) {
        WorkerPool pool(asked);
        EXPECT_EQ(pool.ThreadCount(), 1) << asked;
        std::mutex mutex;
        std::set<std::thread::id> threads;
        pool.ForEach(4096, 1, [&](int, int) {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()}) << asked;
    }
    SIFT::FtrExtracorSIFT extractor;
    extractor.SetThreadCount(8);
    EXPECT_EQ(extractor.GetThreadCount(), 1);
}

}  // namespace
