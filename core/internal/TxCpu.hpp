// TxCpu.hpp - the one way the libraries pick a processor's variant of a loop.
// Ask tx::cpu which instruction sets the processor offers (found once per
// process and kept in a plain flag, never a function the loader resolves,
// which sanitizers refuse), and compile the variant with the TX_TARGET_*
// attribute of that set. A wider variant performs the same operations in the
// same order as the plain code, so results never depend on the processor.
#pragma once

namespace tx::cpu {

bool hasSsse3();
bool hasAvx2();
// AVX-512 with byte and word operations and the 8-bit dot products (VNNI).
bool hasAvx512Vnni();

}  // namespace tx::cpu

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// The processor family that has the variants below (and their intrinsics).
#define TX_CPU_X86 1
#define TX_TARGET_SSSE3 __attribute__((target("ssse3")))
#define TX_TARGET_AVX2 __attribute__((target("avx2")))
#define TX_TARGET_AVX512_VNNI __attribute__((target("avx2,avx512f,avx512bw,avx512vnni")))
// The function and everything it calls, inlined into it, compiled for AVX2: a
// loop written once for any processor becomes its AVX2 variant, and no shared
// inline function is emitted with AVX2 code. "fma" stays out: a contracted
// a * b + c would round differently from the plain code.
#define TX_TARGET_AVX2_FLATTENED __attribute__((target("avx2"), flatten))
#endif

namespace tx::cpu {

#ifdef TX_CPU_X86
// The body is taken by value: a copy of its captures in registers lets the
// loop be vectorised without checking them against the loop's own stores.
template <class Body>
TX_TARGET_AVX2_FLATTENED void runAvx2(Body body)
{
    body();
}
#endif

// Runs `body` (a lambda holding a loop) compiled for AVX2 where the processor
// has it, else as compiled for any processor.
template <class Body>
void runWidest(Body body)
{
#ifdef TX_CPU_X86
    if (hasAvx2()) {
        runAvx2(body);
        return;
    }
#endif
    body();
}

}  // namespace tx::cpu
