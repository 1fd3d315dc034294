// A small pool of worker threads that splits one call's work into chunks.
//
// The owner calls ForEach from one thread; the call returns when every chunk is
// done, so callers of the library still see a single-threaded function. Each chunk
// must write only its own results: with that, what a computation yields does not
// depend on the thread count. An exception thrown by a chunk is rethrown on the
// calling thread after all chunks have stopped.
//
// Chunks are claimed one at a time from a shared counter by the caller and by
// whichever workers are awake, so a worker that the system has not scheduled
// yet simply takes no part; the caller never waits for a chunk nobody claimed.
// It does wait for a claimed chunk whose thread the system preempted, which on
// a busy machine may take milliseconds: when that happens the pool wakes fewer
// workers for the next calls, and one more again after each call that went well.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvex::Lumidor {

// Pieces of pixel work smaller than this are not worth handing to a thread.
constexpr int kMinChunkPixels = 8192;

class WorkerPool {
public:
    // threadCount 0: one thread per processor. Either way at most the limit set
    // in the environment (thread_limit.h).
    explicit WorkerPool(int threadCount = 0);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Threads used from the next ForEach on (0: one per processor), the caller's
    // included.
    void SetThreadCount(int threadCount);
    int ThreadCount() const { return threadCount_; }

    // Runs body(begin, end) over [0, count): in chunks of at most grain items when
    // the work is shared, in one call when it is not (one thread, or count <= grain).
    template <class Body>
    void ForEach(int count, int grain, Body&& body)
    {
        if (count <= 0)
            return;
        if (grain < 1)
            grain = 1;
        if (threadCount_ <= 1 || count <= grain) {
            body(0, count);
            return;
        }
        run(count, grain, std::function<void(int, int)>(std::forward<Body>(body)));
    }

    // Workers that took part in the last call (for tests and benchmarks): fewer
    // than ThreadCount() - 1 while the machine has been found busy.
    int Helpers() const { return helpers_; }

private:
    // The word a sleeping worker waits on, one cache line each.
    struct alignas(64) WakeWord {
        std::atomic<std::uint32_t> value{0};
    };

    void run(int count, int grain, const std::function<void(int, int)>& body);
    void startWorkers();
    void stopWorkers();
    void wakeWorkers(int first, int end);
    void workerLoop(int index, std::uint32_t seen);
    // Takes chunks of job generation until none is left.
    void drainChunks(std::uint32_t generation);
    // Returns when all chunks of the current job are done.
    void waitForChunks(int chunks);
    // Spins a short while for a job newer than seen; true when one came (or the
    // pool stops).
    bool spinForJob(std::uint32_t seen) const;
    // Fewer helpers after calls whose last chunks kept the caller waiting much
    // longer than its own share of the work took; one more after a call that did not.
    void adaptHelpers(std::int64_t ownNs, std::int64_t waitNs);

    int threadCount_ = 1;
    std::vector<std::thread> workers_;
    std::unique_ptr<WakeWord[]> wakeWords_;
    int helpers_ = 0;   // workers woken for the next call
    std::uint32_t recentStalls_ = 0;   // one bit per call, the last call lowest

    // The current job. A worker reads it only after claiming one of its chunks,
    // and the caller changes it only when every chunk is done.
    std::atomic<const std::function<void(int, int)>*> body_{nullptr};
    std::atomic<int> count_{0};
    std::atomic<int> grain_{1};
    std::atomic<int> chunkCount_{0};
    // Workers 0 .. participants_ - 1 take part in the current job.
    std::atomic<int> participants_{0};

    // Job generation (upper 32 bits) and its next unclaimed chunk (lower 32 bits):
    // a claim succeeds only for the generation the worker woke up for.
    std::atomic<std::uint64_t> state_{0};
    std::atomic<int> doneChunks_{0};
    std::atomic<bool> stopping_{false};

    std::mutex errorMutex_;
    std::exception_ptr error_;
};

}  // namespace tarvex::Lumidor
