// The order a camera's gate keeps between a stop and frame fetches on other
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "manager/capture_gate.h"

namespace {

// A stop announced while a fetch is taking a frame goes in before any fetch
// that starts after the announcement, and the fetch under way is refused its
// next step.
TEST(CaptureGate, AStopGoesBeforeFetchesThatStartAfterIt)
{
    csm::CaptureGate gate;
    std::mutex orderLock;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> lock(orderLock);
        order.push_back(what);
    };

    uint64_t seen = 0;
    csm::CaptureGate::Hold taking = gate.beginFetch(seen);  // a fetch takes a frame
    gate.announceStop();
    std::thread stopper([&] {
        auto held = gate.enter();
        note("stop");
        gate.endStop(held);
    });
    std::atomic<bool> starting{false};
    std::thread laterFetch([&] {
        starting = true;
        uint64_t laterSeen = 0;
        auto held = gate.beginFetch(laterSeen);
        note("later fetch");
    });
    while (!starting)
        std::this_thread::yield();
    // Whatever the threads' timing, the later fetch began after the
    // announcement; the pause only gives it the chance to overtake.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    taking.unlock();  // the frame is copied and released
    stopper.join();
    laterFetch.join();
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "later fetch"}));

    csm::CaptureGate::Hold next;
    EXPECT_FALSE(gate.continueFetch(next, seen));  // the stop came during that fetch
    EXPECT_FALSE(next.owns_lock());
    uint64_t now = 0;
    csm::CaptureGate::Hold fresh = gate.beginFetch(now);
    fresh.unlock();
    EXPECT_TRUE(gate.continueFetch(next, now));
}

}  // namespace
