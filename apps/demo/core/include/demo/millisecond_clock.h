// demo/millisecond_clock.h - the clock of the learning and recognition
// times the pages show.
//
// Wall time on a steady clock: processor time would stand still while the
// player thread waits for the camera. Whether the clock runs is a flag of its
// own, so a start at any moment counts as a start.
#pragma once

#include <chrono>
#include <cstdint>

namespace demo {

class MillisecondClock {
public:
    void Start()
    {
        start_ = std::chrono::steady_clock::now();
        started_ = true;
    }
    void Reset() { started_ = false; }
    bool IsStarted() const { return started_; }
    // Milliseconds since Start; 0 while not started.
    int64_t ElapsedMs() const
    {
        if (!started_)
            return 0;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_{};
    bool started_ = false;
};

}  // namespace demo
