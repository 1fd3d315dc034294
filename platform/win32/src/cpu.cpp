/*
 * Reports SSE2 support from the compiler's processor check; TX_TEST_NO_SSE2 set to exactly "1"
 * forces false, as do non-x86 builds.
 */
#include "win32/cpu.h"

#include <cstdlib>
#include <cstring>

namespace win32 {

bool ProcessorHasSse2()
{
    const char* forced = std::getenv("TX_TEST_NO_SSE2");
    if (forced != nullptr && std::strcmp(forced, "1") == 0)
        return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

}  // namespace win32
