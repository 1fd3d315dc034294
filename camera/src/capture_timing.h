// The waits and windows of the synchronised-set search, all derived from the
// capture rate: e = rate x 1000 x 0.5 (truncated, at least 1), then
//   first wait  2,000,000 / e ms (four frame periods)
//   pass wait   1,000,000 / e ms (two frame periods)
//   window      2,000,000 x 1000 / e us for one camera (four periods),
//               1,000,000 x 1000 / e us for several (two periods),
//               10,000,000,000 / e us for the capture thread (twenty).
#pragma once

#include <cstdint>

struct CaptureTiming {
    int64_t e;
    uint32_t firstWaitMs;
    uint32_t passWaitMs;
    uint64_t windowOne;
    uint64_t windowSeveral;
    uint64_t windowThread;
};

CaptureTiming CaptureTimingOf(float rate);
