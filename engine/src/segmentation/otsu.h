// otsuThreshold's threshold of a 256-level histogram.
#pragma once

#include <cstdint>
#include <span>

namespace qv {

inline constexpr int kOtsuLevels = 256;

// The first level k with the largest between-class variance of the classes
// [0, k] and (k, 255]; 0 when no level splits the histogram into two non-empty
// classes.
int otsuThreshold(std::span<const uint32_t, kOtsuLevels> histogram);

}  // namespace qv
