// The worker pool: threads are started at the first parallel call and kept until
// the thread count changes or the pool is destroyed.
//
// Waiting is cheap on an idle machine and costs little on a busy one. A worker
// that runs out of chunks spins for a few microseconds (the next job of a
// detection usually follows at once), then sleeps on its own wake word (a futex
// through std::atomic::wait). The caller spins as briefly for the last chunks,
// then sleeps until the worker that finishes the last one wakes it. Neither side
// ever polls for long: on a loaded machine a spinning thread uses up its share of
// the processor and is then preempted, possibly in the middle of a chunk that
// everybody else waits for, while a thread that sleeps is scheduled promptly
// when it wakes.
//
// How many workers a call wakes adapts to the machine: a call whose caller,
// after running out of chunks to claim, waited for the last ones longer than
// kStallNs and longer than its own share of the work took, most likely waited
// for a preempted worker; at the second such call within a few, the next call
// wakes half as many workers. Each call that ends without such a wait wakes one
// more, up to all of them. Results
// never depend on this: it only decides who runs the chunks.
#include "worker_pool.h"

#include <algorithm>
#include <chrono>

#include "thread_limit.h"

namespace tarvex::Lumidor {

namespace {

using Clock = std::chrono::steady_clock;

// How long a thread looks for the next job or the last chunks before it sleeps.
constexpr std::chrono::microseconds kWorkerSpinTime{20};
constexpr std::chrono::microseconds kCallerSpinTime{20};
constexpr int kSpinsBetweenClockReads = 16;
// A wait for the last chunks longer than this (and than the caller's own share)
// is taken for a preempted worker: far longer than a chunk runs.
constexpr std::int64_t kStallNs = 250'000;
// How many of the last calls a stall is remembered for.
constexpr std::uint32_t kRecentCallsMask = 0xFF;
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

// Spins until done() or the time is up; answers done().
template <class Done>
bool spinUntil(std::chrono::microseconds time, Done done)
{
    const auto until = Clock::now() + time;
    for (int spins = 1;; ++spins) {
        if (done())
            return true;
        relax();
        if (spins % kSpinsBetweenClockReads == 0 && Clock::now() > until)
            return done();
    }
}

std::int64_t nanoseconds(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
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
    const int wanted = poolThreadCount(threadCount, processorCount(), threadLimit());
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
    const int wanted = threadCount_ - 1;
    wakeWords_ = std::make_unique<WakeWord[]>(static_cast<std::size_t>(wanted));
    workers_.reserve(static_cast<std::size_t>(wanted));
    try {
        while (static_cast<int>(workers_.size()) < wanted) {
            const int index = static_cast<int>(workers_.size());
            workers_.emplace_back([this, index, seen] { workerLoop(index, seen); });
        }
    } catch (...) {
        // Fewer threads only make the work slower, never different.
    }
    helpers_ = static_cast<int>(workers_.size());
}

void WorkerPool::stopWorkers()
{
    if (workers_.empty())
        return;
    stopping_.store(true);
    wakeWorkers(0, static_cast<int>(workers_.size()));
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    wakeWords_.reset();
    helpers_ = 0;
}

void WorkerPool::wakeWorkers(int first, int end)
{
    for (int i = first; i < end; ++i) {
        wakeWords_[static_cast<std::size_t>(i)].value.fetch_add(1);
        wakeWords_[static_cast<std::size_t>(i)].value.notify_one();
    }
}

void WorkerPool::run(int count, int grain, const std::function<void(int, int)>& body)
{
    if (workers_.empty())
        startWorkers();
    const Clock::time_point start = Clock::now();
    // Closes the previous job first: a worker still looking at it must not take
    // a chunk of it while the fields below already describe the next one.
    const std::uint32_t generation = static_cast<std::uint32_t>(state_.load() >> 32) + 1;
    state_.store(static_cast<std::uint64_t>(generation - 1) << 32 | kClosed);
    body_.store(&body, std::memory_order_relaxed);
    count_.store(count, std::memory_order_relaxed);
    grain_.store(grain, std::memory_order_relaxed);
    participants_.store(helpers_, std::memory_order_relaxed);
    const int chunks = (count + grain - 1) / grain;
    chunkCount_.store(chunks, std::memory_order_release);   // pairs with the claim's acquire
    doneChunks_.store(0, std::memory_order_relaxed);
    state_.store(static_cast<std::uint64_t>(generation) << 32);   // publishes the job
    // After the job: a worker that read its wake word before it looked for the job
    // either saw the job or sleeps on the old value, which this changes.
    wakeWorkers(0, helpers_);
    drainChunks(generation);
    const Clock::time_point drained = Clock::now();
    waitForChunks(chunks);
    adaptHelpers(nanoseconds(drained - start), nanoseconds(Clock::now() - drained));
    if (error_) {
        std::exception_ptr error = error_;
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}

void WorkerPool::adaptHelpers(std::int64_t ownNs, std::int64_t waitNs)
{
    const bool stalled = waitNs > kStallNs && waitNs > ownNs;
    // A single long wait may be a chunk that is long by itself; a second one soon
    // after is taken as the machine's load.
    if (stalled && (recentStalls_ & kRecentCallsMask) != 0)
        helpers_ /= 2;
    else if (!stalled && helpers_ < static_cast<int>(workers_.size()))
        ++helpers_;
    recentStalls_ = recentStalls_ << 1 | (stalled ? 1u : 0u);
}

void WorkerPool::waitForChunks(int chunks)
{
    if (spinUntil(kCallerSpinTime, [&] { return doneChunks_.load(std::memory_order_acquire) == chunks; }))
        return;
    // The finisher of the last chunk notifies after its count, so a wait on any
    // smaller count returns.
    for (int done = doneChunks_.load(); done != chunks; done = doneChunks_.load())
        doneChunks_.wait(done);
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
        if (doneChunks_.fetch_add(1) + 1 == chunks)
            doneChunks_.notify_one();
    }
}

bool WorkerPool::spinForJob(std::uint32_t seen) const
{
    return spinUntil(kWorkerSpinTime, [&] {
        return stopping_.load(std::memory_order_relaxed) ||
               static_cast<std::uint32_t>(state_.load(std::memory_order_acquire) >> 32) != seen;
    });
}

void WorkerPool::workerLoop(int index, std::uint32_t seen)
{
    std::atomic<std::uint32_t>& wakeWord = wakeWords_[static_cast<std::size_t>(index)].value;
    for (;;) {
        // Read before looking for a job, so that a job published after the look
        // has changed it and the wait below returns at once.
        const std::uint32_t wake = wakeWord.load();
        if (stopping_.load())
            return;
        const std::uint32_t generation = static_cast<std::uint32_t>(state_.load() >> 32);
        if (generation != seen) {
            seen = generation;
            // A job's helper count is written before the job is published.
            if (index < participants_.load(std::memory_order_acquire))
                drainChunks(generation);
            continue;
        }
        if (!spinForJob(seen))
            wakeWord.wait(wake);
    }
}

}  // namespace tarvex::Lumidor
