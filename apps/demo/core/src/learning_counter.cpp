/*
 * Counts down a learning phase by found frames or by whole seconds. Start resets the count, and
 * Frame is called once per camera frame. Time passed without a found frame is left out by moving
 * the start clock forward.
 */
#include "demo/learning_counter.h"

#include <chrono>

namespace demo {

int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void LearningCounter::Start(int32_t newCount)
{
    count = newCount;
    remaining = newCount;
    started = false;
    haveLast = false;
}

int32_t LearningCounter::update(int64_t now, bool byTime)
{
    if (!started) {
        startClock = now;
        started = true;
    }
    if (byTime)
        remaining = count - static_cast<int32_t>((now - startClock) / 1000);
    else
        remaining -= 1;
    return remaining;
}

bool LearningCounter::Frame(bool found, bool byTime)
{
    const int64_t now = clock();
    if (found) {
        update(now, byTime);
        lastClock = now;
        haveLast = true;
        return true;
    }
    if (byTime && haveLast) {
        // The gap since the last found frame is added to the start, so unfound frames don't use up
        // time.
        startClock += now - lastClock;
        lastClock = now;
    }
    return false;
}

}  // namespace demo
