// Which instruction set the detector's pixel loops run on. Each such loop is
// written once and compiled twice: for any x86-64 processor and for AVX2,
// whose eight-float registers take twice the lanes. The variant is a plain
// argument, chosen once from what the processor offers, so that tests can run
// both and no function is resolved by the loader (which sanitizers refuse).
//
// The AVX2 variant is compiled without fused multiply-add and performs, lane by
// lane, the same float operations in the same order as the plain one: both give
// the same bits. Its kernels carry TX_TARGET_AVX2_FLATTENED and exist where
// TX_CPU_X86 is defined (TxCpu.hpp).
#pragma once

#include "TxCpu.hpp"

namespace tarvex::Lumidor::SIFT {

enum class KernelVariant { Plain, Avx2 };

// Whether this build and this processor can run the variant.
bool kernelVariantAvailable(KernelVariant variant);

// The widest available variant, decided at the first call.
KernelVariant fastestKernelVariant();

}  // namespace tarvex::Lumidor::SIFT
