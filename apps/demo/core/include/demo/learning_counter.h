// demo/learning_counter.h - counts the seconds or frames of a learning step
// in which the learnt thing was in view. Time without it in view is not
// counted: the start moves forward by the gap.
#pragma once

#include <cstdint>
#include <functional>

namespace demo {

// Milliseconds of a steady clock.
int64_t SteadyMilliseconds();

class LearningCounter {
public:
    using Clock = std::function<int64_t()>;
    explicit LearningCounter(Clock clock = SteadyMilliseconds) : clock(std::move(clock)) {}

    // A new step of count seconds or frames.
    void Start(int32_t count);
    // The step begins again with the full count (a new picture size): the
    // start is forgotten as well, so the next update cannot undo it.
    void Restart() { Start(count); }
    // One frame. byTime: count seconds (else frames). Returns true when the
    // thing was found (and remaining was updated).
    bool Frame(bool found, bool byTime);
    // After the finishing step: the next gap starts afresh.
    void Finished() { haveLast = false; }

    int32_t Count() const { return count; }
    int32_t Remaining() const { return remaining; }
    bool Done() const { return remaining <= 0; }

private:
    int32_t update(int64_t now, bool byTime);

    Clock clock;
    int32_t count = 80;
    int32_t remaining = 80;
    int64_t startClock = 0;
    int64_t lastClock = 0;
    bool started = false;
    bool haveLast = false;
};

}  // namespace demo
