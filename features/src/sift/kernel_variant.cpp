/*
 * Reports which kernel variants can run: the plain one always, AVX2 when the processor reports it.
 */
#include "kernel_variant.h"

namespace tarvex::Lumidor::SIFT {

bool kernelVariantAvailable(KernelVariant variant)
{
    switch (variant) {
    case KernelVariant::Plain:
        return true;
    case KernelVariant::Avx2:
        return tx::cpu::hasAvx2();
    }
    return false;
}

KernelVariant fastestKernelVariant()
{
    // A function-local static, so the processor is queried only once, at the first call.
    static const KernelVariant fastest =
        kernelVariantAvailable(KernelVariant::Avx2) ? KernelVariant::Avx2 : KernelVariant::Plain;
    return fastest;
}

}  // namespace tarvex::Lumidor::SIFT
