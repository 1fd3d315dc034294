// The worker pool: threads are started at the first parallel call and kept until
// the thread count changes or the pool is destroyed. A detection makes a few
// hundred parallel calls, many of them short, so the hand-over is cheap: workers
// spin briefly on the job counter before they sleep on a condition variable, and
// the caller spins briefly for the last chunks before it sleeps on another one.
// Neither side ever polls for long: on a loaded machine the worker holding the
// last chunk may wait for a processor, and a caller that kept polling would take
// the time that worker needs.
#include "worker_pool.h"

#include <algorithm>
#include <chrono>

namespace tarvex::Lumidor {

namespace {

// How long an idle worker keeps looking for the next job before it sleeps.
constexpr std::chrono::microseconds kSpinTime{100};
constexpr int kSpinsBetweenClockReads = 64;
// How often the caller looks for the last chunks of a job before it sleeps.
constexpr int kCallerSpins = 4096;
// Chunk index of a job that hands out no more chunks.
constexpr std::uint64_t kClosed = 0xFFFFFFFFu;

int processorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

WorkerPool::WorkerPool(int threadCount)
{
    SetThreadCount(threadCount);
}

WorkerPool::~WorkerPool()
{
    stopWorkers();
}

void WorkerPool::SetThreadCount(int threadCount)
{
    const int wanted = threadCount <= 0 ? processorCount() : threadCount;
    if (wanted == threadCount_)
        return;
    stopWorkers();
    threadCount_ = wanted;
}

void WorkerPool::startWorkers()
{
    stopping_.store(false);
    // A worker that starts late still takes part in the job about to be published.
    const std::uint32_t seen = static_cast<std::uint32_t>(state_.load() >> 32);
    workers_.reserve(static_cast<std::size_t>(threadCount_ - 1));
    try {
        while (static_cast<int>(workers_.size()) < threadCount_ - 1)
            workers_.emplace_back([this, seen] { workerLoop(seen); });
    } catch (...) {
        // Fewer threads only make the work slower, never different.
    }
}

void WorkerPool::stopWorkers()
{
    if (workers_.empty())
        return;
    stopping_.store(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}

void WorkerPool::run(int count, int grain, const std::function<void(int, int)>& body)
{
    if (workers_.empty())
        startWorkers();
    // Closes the previous job first: a worker still looking at it must not take
    // a chunk of it while the fields below already describe the next one.
    const std::uint32_t generation = static_cast<std::uint32_t>(state_.load() >> 32) + 1;
    state_.store(static_cast<std::uint64_t>(generation - 1) << 32 | kClosed);
    body_.store(&body, std::memory_order_relaxed);
    count_.store(count, std::memory_order_relaxed);
    grain_.store(grain, std::memory_order_relaxed);
    const int chunks = (count + grain - 1) / grain;
    chunkCount_.store(chunks, std::memory_order_release);   // pairs with the claim's acquire
    doneChunks_.store(0, std::memory_order_relaxed);
    state_.store(static_cast<std::uint64_t>(generation) << 32);   // publishes the job
    if (sleepers_.load() > 0) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_all();
    }
    drainChunks(generation);
    waitForChunks(chunks);
    if (error_) {
        std::exception_ptr error = error_;
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}

void WorkerPool::waitForChunks(int chunks)
{
    for (int spins = 0; spins < kCallerSpins; ++spins) {
        if (doneChunks_.load(std::memory_order_acquire) == chunks)
            return;
        relax();
    }
    // Pairs with the last chunk's finisher: either it sees callerWaiting_ set and
    // notifies under the lock, or its count is seen by the predicate (all
    // sequentially consistent), so the wake-up cannot be lost.
    std::unique_lock<std::mutex> lock(doneMutex_);
    callerWaiting_.store(true);
    done_.wait(lock, [&] { return doneChunks_.load() == chunks; });
    callerWaiting_.store(false);
}

void WorkerPool::drainChunks(std::uint32_t generation)
{
    for (;;) {
        std::uint64_t state = state_.load(std::memory_order_acquire);
        std::uint32_t chunk = 0;
        int chunks = 0;
        for (;;) {
            if (static_cast<std::uint32_t>(state >> 32) != generation)
                return;
            chunk = static_cast<std::uint32_t>(state & kClosed);
            // Acquire: a count written for the next job makes the close visible, and
            // the claim below then fails; after a successful claim it is this job's.
            chunks = chunkCount_.load(std::memory_order_acquire);
            if (chunk >= static_cast<std::uint32_t>(chunks))
                return;
            if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel))
                break;
        }
        const int grain = grain_.load(std::memory_order_relaxed);
        const int begin = static_cast<int>(chunk) * grain;
        const int end = std::min(count_.load(std::memory_order_relaxed), begin + grain);
        try {
            (*body_.load(std::memory_order_relaxed))(begin, end);
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorMutex_);
            if (!error_)
                error_ = std::current_exception();
        }
        // The job cannot end before this count, so chunks is still its chunk count.
        if (doneChunks_.fetch_add(1) + 1 == chunks && callerWaiting_.load()) {
            { std::lock_guard<std::mutex> lock(doneMutex_); }
            done_.notify_one();
        }
    }
}

bool WorkerPool::waitForJob(std::uint32_t seen)
{
    auto current = [this] { return static_cast<std::uint32_t>(state_.load(std::memory_order_acquire) >> 32); };
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinTime;
    for (int spins = 1;; ++spins) {
        if (stopping_.load(std::memory_order_relaxed))
            return false;
        if (current() != seen)
            return true;
        relax();
        if (spins % kSpinsBetweenClockReads == 0 && std::chrono::steady_clock::now() > spinUntil)
            break;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    wake_.wait(lock, [&] { return stopping_.load() || static_cast<std::uint32_t>(state_.load() >> 32) != seen; });
    sleepers_.fetch_sub(1);
    return !stopping_.load();
}

void WorkerPool::workerLoop(std::uint32_t seen)
{
    for (;;) {
        if (!waitForJob(seen))
            return;
        seen = static_cast<std::uint32_t>(state_.load(std::memory_order_acquire) >> 32);
        drainChunks(seen);
    }
}

}  // namespace tarvex::Lumidor
