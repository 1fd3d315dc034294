/*
 * Detects the processor's SSSE3, AVX2 and AVX-512 VNNI support once, on the first query, and
 * answers each has* call from that kept record; on builds for other processors every answer is
 * false.
 */
#include "TxCpu.hpp"

namespace tx::cpu {

namespace {

struct Features {
    bool ssse3 = false;
    bool avx2 = false;
    bool avx512Vnni = false;
};

Features detect()
{
    Features found;
#ifdef TX_CPU_X86
    __builtin_cpu_init();
    found.ssse3 = __builtin_cpu_supports("ssse3") != 0;
    found.avx2 = __builtin_cpu_supports("avx2") != 0;
    found.avx512Vnni = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                       __builtin_cpu_supports("avx512vnni") != 0;
#endif
    return found;
}

const Features& features()
{
    // A function-local static, so detection runs once even when threads query at the same time.
    static const Features found = detect();
    return found;
}

}  // namespace

bool hasSsse3()
{
    return features().ssse3;
}

bool hasAvx2()
{
    return features().avx2;
}

bool hasAvx512Vnni()
{
    return features().avx512Vnni;
}

}  // namespace tx::cpu
