// The order between a camera's frame fetch, which may run on a worker thread,
// and its start and stop on the caller's thread.
//
// Start, stop and each step of a fetch that uses the capturer (taking,
// copying and releasing a frame) hold the gate, so a stop never closes the
// frame queues under a fetch that is taking a frame: it waits for that step
// only. A fetch never holds the gate while it waits for a frame.
//
// A stop is announced before it enters, and from then on fetches give way: a
// fetch that starts, or comes back from its wait, waits until the stop has
// ended. So a worker that fetches in a loop cannot keep a stop out, and a
// fetch that was under way when a stop came fails instead of taking frames
// of a later capture.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace csm {

class CaptureGate {
public:
    using Hold = std::unique_lock<std::mutex>;

    // Start: the capturer is opened and started while this is held.
    Hold enter() { return Hold(mutex_); }

    // Stop, first step: fetches give way from now on. It does not take the
    // gate, so it never waits behind a fetch.
    void announceStop() { ++pendingStops_; }
    // Stop, last step, with the gate held: the capturer is stopped and
    // closed. Lets the fetches that gave way go on (and fail).
    void endStop(Hold& held)
    {
        --pendingStops_;
        ++stops_;
        held.unlock();
        stopEnded_.notify_all();
    }

    // A fetch's first step: after any pending stop, holds the gate and notes
    // the stops so far in `seen`.
    Hold beginFetch(uint64_t& seen)
    {
        Hold held = afterPendingStops();
        seen = stops_;
        return held;
    }
    // A later step of the same fetch: holds the gate, or false (the gate not
    // held) when a stop came since the fetch began; a pending stop is waited
    // for first.
    bool continueFetch(Hold& held, uint64_t seen)
    {
        held = afterPendingStops();
        if (stops_ == seen)
            return true;
        held.unlock();
        return false;
    }

private:
    // The gate, held once no stop is pending.
    Hold afterPendingStops()
    {
        Hold held(mutex_);
        stopEnded_.wait(held, [&] { return pendingStops_ == 0; });
        return held;
    }

    std::mutex mutex_;
    std::condition_variable stopEnded_;
    std::atomic<uint64_t> pendingStops_{0};  // decreased under the gate only
    uint64_t stops_ = 0;
};

}  // namespace csm
