// Thread processor time from the per-thread CPU clock.
#include "win32/thread_times.h"

#include <time.h>

namespace win32 {

int64_t GetCurrentThreadCpuTime()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace win32
