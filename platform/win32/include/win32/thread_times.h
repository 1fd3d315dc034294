// win32/thread_times.h - the processor time a thread has used, as
// GetThreadTimes reports it for the calling thread (user plus kernel).
#pragma once

#include <cstdint>

namespace win32 {

// Nanoseconds of processor time the calling thread has used so far.
int64_t GetCurrentThreadCpuTime();

}  // namespace win32
