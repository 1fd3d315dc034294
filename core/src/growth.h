// The growth rule shared by memory-stream buffers and lists.
//
// A block of `current` units that must hold `required` units grows in equal
// steps from its size at entry: a positive delta adds that many units per
// step, a negative delta -n adds current / n per step (-1 doubles, -2 adds a
// half, -4 a quarter). A delta -n larger than the block makes the step 0; such
// a buffer then grows by single units, i.e. to exactly what is required,
// rather than never.
//
// Everything is computed in 64 bits, so blocks near 2^31 or 2^32 units grow
// like small ones instead of wrapping around, and the steps are summed in one
// division, not counted out in a loop.
#pragma once

#include <cstdint>

namespace tx {

// The smallest block a buffer or list is given.
constexpr uint64_t kMinimumGrowthTarget = 16;

// The first size current + k * step (k >= 1) that holds required units.
// Expects required > current and growthDelta != 0.
constexpr uint64_t growthCandidate(uint64_t current, int32_t growthDelta, uint64_t required)
{
    uint64_t step = growthDelta > 0 ? static_cast<uint64_t>(growthDelta)
                                    : current / (static_cast<uint64_t>(-static_cast<int64_t>(growthDelta)));
    if (step == 0)
        step = 1;
    const uint64_t missing = required - current;
    const uint64_t steps = (missing + step - 1) / step;
    return current + steps * step;
}

enum class GrowthOutcome {
    Fits,        // no growth needed
    Grow,        // grow to the target
    NotGrowable, // the delta is 0
    TooLarge     // required exceeds the maximum
};

struct GrowthPlan {
    GrowthOutcome outcome;
    uint64_t target;
};

// The full rule: growth candidate, raised to the minimum block, and cut back
// to the maximum when the required units still fit under it.
constexpr GrowthPlan planGrowth(uint64_t current, uint64_t maximum, int32_t growthDelta, uint64_t required)
{
    if (required <= current)
        return {GrowthOutcome::Fits, current};
    if (growthDelta == 0)
        return {GrowthOutcome::NotGrowable, current};
    if (required > maximum)
        return {GrowthOutcome::TooLarge, current};
    uint64_t target = growthCandidate(current, growthDelta, required);
    if (target < kMinimumGrowthTarget)
        target = kMinimumGrowthTarget;
    if (target > maximum)
        target = maximum;
    return {GrowthOutcome::Grow, target};
}

}  // namespace tx
