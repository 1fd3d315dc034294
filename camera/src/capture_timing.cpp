#include "capture_timing.h"

CaptureTiming CaptureTimingOf(float rate)
{
    // Rates below 0.002 (or not numbers) are refused when cameras are opened;
    // the clamp keeps any other path from dividing by zero.
    const double product = double(rate) * 1000 * 0.5;
    int64_t e = product >= 1 && product < 1e12 ? int64_t(product) : 1;
    if (e < 1)
        e = 1;
    return {e,
            uint32_t(2000000 / e),
            uint32_t(1000000 / e),
            uint64_t(2000000) * 1000 / uint64_t(e),
            uint64_t(1000000) * 1000 / uint64_t(e),
            uint64_t(10000000000ull) / uint64_t(e)};
}
