/*
 * Decides how many frames the reader offers. A count stated by the container wins, capped at
 * 2,147,483,647; otherwise the count is duration times a snapped rate, rounded or rounded up.
 */
#include "frame_count.h"

#include <algorithm>
#include <cmath>

namespace txvideo {

namespace {
constexpr double kSnapTolerance = 0.001;
constexpr double kUnitsPerSecond = 1e7;
constexpr double kMaxCount = 2147483647.0;
}  // namespace

double SnappedRate(double rate)
{
    // Example: 25.0004 becomes 25 by the first test, and 24.9996 by the second.
    if (rate - std::floor(rate) < kSnapTolerance)
        rate = std::floor(rate);
    if (std::ceil(rate) - rate < kSnapTolerance)
        rate = std::ceil(rate);
    return rate;
}

int32_t FrameCountOf(int64_t containerCount, int64_t duration, double rate)
{
    if (containerCount > 0)
        return int32_t(std::min<int64_t>(containerCount, int64_t(kMaxCount)));
    const double snapped = SnappedRate(rate);
    if (duration <= 0 || !(snapped > 0))
        return 0;
    const double frames = double(duration) / kUnitsPerSecond * snapped;
    const double nearest = std::round(frames);
    // Example: 4 s (40,000,000 units) at 29.97 gives 119.88, rounded up to 120.
    const double count = std::fabs(frames - nearest) < kSnapTolerance ? nearest : std::ceil(frames);
    return int32_t(std::min(count, kMaxCount));
}

}  // namespace txvideo
