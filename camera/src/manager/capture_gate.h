// The order between a camera's frame fetch, which may run on a worker thread,
// and its start and stop on the caller's thread.
//
// Every use of the capturer by these three happens while holding the gate, so
// a stop never closes the frame queues under a fetch that is taking, copying
// or releasing a frame: it waits for that step to end. A fetch does not hold
// the gate while it pauses between retries, and a stop ends that pause: the
// fetch then fails at once instead of retrying on a closed capturer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace csm {

class CaptureGate {
public:
    std::unique_lock<std::mutex> enter() { return std::unique_lock<std::mutex>(mutex_); }

    // Counts stops; held while the capturer is stopped and closed.
    uint64_t stops(const std::unique_lock<std::mutex>&) const { return stops_; }
    void countStop(const std::unique_lock<std::mutex>&) { ++stops_; }
    // Wakes fetches that pause between retries; called after leaving the gate.
    void wakePausedFetches() { stopped_.notify_all(); }

    // A fetch's pause between retries, without holding the gate: true when a
    // stop came after the fetch saw `seen` stops (the pause then ends early).
    bool pauseUnlessStopped(std::unique_lock<std::mutex>& held, std::chrono::milliseconds pause, uint64_t seen)
    {
        return stopped_.wait_for(held, pause, [&] { return stops_ != seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    uint64_t stops_ = 0;
};

}  // namespace csm
